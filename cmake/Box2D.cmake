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

file(GLOB BOX2D_SOURCES CONFIGURE_DEPENDS ${BOX2D_SOURCE_DIR}/src/*/*.cpp)
add_library(wompel_box2d STATIC ${BOX2D_SOURCES})
target_include_directories(wompel_box2d SYSTEM PUBLIC ${BOX2D_SOURCE_DIR}/include)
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
