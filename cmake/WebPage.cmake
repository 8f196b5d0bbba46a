# The browser page: wompelcar.js (loader) + .wasm + .worker.js (threads) +
# .data (the assets and fonts, preloaded into /assets), and the hand-written
# page, all in WOMPEL_WEB_SITE_DIR and nothing else there (docs/web.md).
set(WOMPEL_WEB_SITE_DIR ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the page's files go")
set(WOMPEL_WEB_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "DejaVu Sans (fonts-dejavu-core)")
set_target_properties(wompelcar PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${WOMPEL_WEB_SITE_DIR})

# The recorded runs (ghosts/) are the server's; the game gets its opponents from it.
set(web_asset_dirs audio prefabs scenes sprites text video)
set(web_preload)
set(web_assets)
foreach(dir IN LISTS web_asset_dirs)
  list(APPEND web_preload "--preload-file=${PROJECT_SOURCE_DIR}/assets/${dir}@/assets/${dir}")
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/${dir}/*)
  list(APPEND web_assets ${found})
endforeach()
foreach(font DejaVuSans.ttf DejaVuSans-Bold.ttf)
  list(APPEND web_preload "--preload-file=${WOMPEL_WEB_FONT_DIR}/${font}@/assets/fonts/${font}")
  list(APPEND web_assets ${WOMPEL_WEB_FONT_DIR}/${font})
endforeach()
set(web_js ${PROJECT_SOURCE_DIR}/src/platform/web/library_wompel.js)
list(APPEND web_assets ${web_js})

target_link_options(wompelcar PRIVATE
  ${web_preload}
  --js-library=${web_js}
  -sENVIRONMENT=web,worker
  -sEXIT_RUNTIME=0
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=256MB -sMAXIMUM_MEMORY=2GB
  -sDEFAULT_PTHREAD_STACK_SIZE=1MB
  # Workers for the scene reader, the picture makers, the sound makers, the
  # file writer and the reachability probe; more start on demand.
  -sPTHREAD_POOL_SIZE=10 -sPTHREAD_POOL_SIZE_STRICT=0
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=['ENV','FS','addRunDependency','removeRunDependency','lengthBytesUTF8','stringToUTF8']
  -sEXPORTED_FUNCTIONS=['_main','_malloc','_free']
  -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=2
  -fexceptions)
set_target_properties(wompelcar PROPERTIES LINK_DEPENDS "${web_assets}")
# Function names in the browser's stack traces and the runtime's own checks.
option(WOMPEL_WEB_DIAGNOSE "Browser build with function names and runtime checks" OFF)
if(WOMPEL_WEB_DIAGNOSE)
  target_link_options(wompelcar PRIVATE --profiling-funcs -sASSERTIONS=1)
endif()

# The page itself, copied beside the program.
add_custom_command(OUTPUT ${WOMPEL_WEB_SITE_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/platform/web/index.html ${WOMPEL_WEB_SITE_DIR}/index.html
  DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/web/index.html VERBATIM)
add_custom_target(wompel_web_page ALL DEPENDS ${WOMPEL_WEB_SITE_DIR}/index.html)
