# Box2D 2.4.1 built from Debian's source with the game, not the packaged
# library: a recorded race must replay to the same bits in the desktop game,
# the score server and the browser build, so every build compiles the same
# sources with the same floating-point settings (no contraction into FMA).
set(WOMPEL_SOURCE_CACHE ${CMAKE_BINARY_DIR}/_sources CACHE PATH
    "Where Debian source packages built with the game are unpacked")
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/debian-source.sh box2d ${WOMPEL_SOURCE_CACHE}
  OUTPUT_VARIABLE BOX2D_SOURCE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_VARIABLE box2d_fetch_log
  RESULT_VARIABLE box2d_fetch_rc)
if(NOT box2d_fetch_rc EQUAL 0 OR NOT EXISTS ${BOX2D_SOURCE_DIR}/include/box2d/box2d.h)
  message(FATAL_ERROR "Box2D source could not be unpacked:\n${box2d_fetch_log}")
endif()

# Its rotation calls the C library's sinf, cosf and atan2f, whose last bit
# differs between glibc and the browser's libc. A copy of its headers, whose
# math header calls the game's own functions (src/core/math) instead, is
# what Box2D's sources and everyone else include.
set(BOX2D_PATCHED_INCLUDE ${CMAKE_BINARY_DIR}/box2d-patched/include)
file(GLOB box2d_headers ${BOX2D_SOURCE_DIR}/include/box2d/*.h)
foreach(header ${box2d_headers})
  get_filename_component(name ${header} NAME)
  file(READ ${header} text)
  if(name STREQUAL "b2_math.h")
    foreach(pair "#include <math.h>|#include <math.h>\n#include \"DeterministicMath.h\""
                 "atan2f(y, x)|wompel::detmath::atan2f(y, x)"
                 "sinf(angle)|wompel::detmath::sinf(angle)"
                 "cosf(angle)|wompel::detmath::cosf(angle)")
      string(REPLACE "|" ";" pair "${pair}")
      list(GET pair 0 from)
      list(GET pair 1 to)
      string(FIND "${text}" "${from}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "Box2D's b2_math.h no longer contains \"${from}\": mend the patch in cmake/Box2D.cmake")
      endif()
      string(REPLACE "${from}" "${to}" text "${text}")
    endforeach()
    string(REGEX MATCHALL "[^:](sinf|cosf|atan2f)\\(" unpatched "${text}")
    if(unpatched)
      message(FATAL_ERROR "Box2D's b2_math.h calls ${unpatched} where the patch does not reach")
    endif()
  endif()
  # Written beside and copied only when changed, so a configure run does not rebuild everything.
  file(WRITE ${CMAKE_BINARY_DIR}/box2d-patched/staging/${name} "${text}")
  configure_file(${CMAKE_BINARY_DIR}/box2d-patched/staging/${name} ${BOX2D_PATCHED_INCLUDE}/box2d/${name} COPYONLY)
endforeach()

file(GLOB BOX2D_SOURCES CONFIGURE_DEPENDS ${BOX2D_SOURCE_DIR}/src/*/*.cpp)
add_library(wompel_box2d STATIC ${BOX2D_SOURCES})
target_include_directories(wompel_box2d SYSTEM PUBLIC ${BOX2D_PATCHED_INCLUDE} ${PROJECT_SOURCE_DIR}/src/core/math)
target_include_directories(wompel_box2d PRIVATE ${BOX2D_SOURCE_DIR}/src)
target_compile_options(wompel_box2d PRIVATE -ffp-contract=off)
# Box2D reads a joint's type after running its destructor (b2Joint::Destroy):
# harmless, but the vptr check of a sanitizer build stops on it.
if(SANITIZE MATCHES "undefined")
  target_compile_options(wompel_box2d PRIVATE -fno-sanitize=vptr)
endif()
# Its sources share file-local names; batching them would clash.
set_target_properties(wompel_box2d PROPERTIES UNITY_BUILD OFF POSITION_INDEPENDENT_CODE ON)
add_library(box2d::box2d ALIAS wompel_box2d)
