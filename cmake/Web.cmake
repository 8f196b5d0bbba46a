# The browser build (emcmake): the libraries scripts/build-web.sh built from
# Debian's sources into WOMPEL_WEB_PREFIX, linked as archives by full path
# (a -l flag makes emcc reach for its downloading ports). What the browser
# cannot have (curl, the embedded score server, X11, the test programs) is left out.
set(WOMPEL_WEB_PREFIX "" CACHE PATH "Prefix of the libraries built for the browser")
if(NOT EXISTS "${WOMPEL_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "No browser libraries in '${WOMPEL_WEB_PREFIX}': build with scripts/build-web.sh")
endif()

# What the toolchain's C++ library (libc++ 13) lacks of C++20 (platform/web/compat).
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/src/platform/web/compat)

# Every object shares one memory with the worker threads.
add_compile_options(-pthread)
# The game catches exceptions (a broken file, a routine that throws).
add_compile_options(-fexceptions)
# Clang 14 takes the coroutine machinery from std::experimental and says so each time.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-experimental-coroutine>)
add_link_options(-pthread)
add_library(Threads::Threads INTERFACE IMPORTED)

function(wompel_web_library target)
  cmake_parse_arguments(arg "" "" "ARCHIVES;INCLUDES;DEPENDS" ${ARGN})
  add_library(${target} INTERFACE IMPORTED)
  list(TRANSFORM arg_ARCHIVES PREPEND ${WOMPEL_WEB_PREFIX}/lib/)
  list(TRANSFORM arg_INCLUDES PREPEND ${WOMPEL_WEB_PREFIX}/include)
  set_target_properties(${target} PROPERTIES
    INTERFACE_LINK_LIBRARIES "${arg_ARCHIVES};${arg_DEPENDS}"
    INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDES}")
endfunction()

wompel_web_library(ZLIB::ZLIB ARCHIVES libz.a INCLUDES /)
wompel_web_library(PNG::PNG ARCHIVES libpng16.a INCLUDES / DEPENDS ZLIB::ZLIB)
wompel_web_library(Freetype::Freetype ARCHIVES libfreetype.a INCLUDES /freetype2 DEPENDS ZLIB::ZLIB)
wompel_web_library(SDL2::SDL2 ARCHIVES libSDL2.a INCLUDES /SDL2 /)
wompel_web_library(SDL2_image::SDL2_image ARCHIVES libSDL2_image.a DEPENDS SDL2::SDL2 PNG::PNG)
wompel_web_library(SDL2_ttf::SDL2_ttf ARCHIVES libSDL2_ttf.a DEPENDS SDL2::SDL2 Freetype::Freetype)
wompel_web_library(SDL2_mixer::SDL2_mixer ARCHIVES libSDL2_mixer.a DEPENDS SDL2::SDL2)
wompel_web_library(PkgConfig::UTF8PROC ARCHIVES libutf8proc.a INCLUDES /)
wompel_web_library(nlohmann_json::nlohmann_json INCLUDES /)

include(${CMAKE_CURRENT_LIST_DIR}/Box2D.cmake)
