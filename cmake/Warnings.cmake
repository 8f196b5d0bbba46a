# Our own code builds warning-free with these; third-party headers come in as SYSTEM.
# In a unity batch every source is an included file, and GCC then warns about
# each class that holds a type from the file's anonymous namespace; compiled
# alone the same class is fine. -Wpsabi only notes that passing a wide vector
# type differs between instruction sets: ours never cross a library boundary.
# ./test turns WOMPEL_WERROR on, so a new warning fails the build there; a
# player's ./play builds with whatever compiler it finds and only warns.
option(WOMPEL_WERROR "Treat warnings in our own targets as errors" OFF)
function(wompel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
                                           $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage -Wno-psabi>
                                           $<$<BOOL:${WOMPEL_WERROR}>:-Werror>)
endfunction()

# Collects the sources below the given folders (recursively) so that adding a
# file never needs a CMake edit.
function(wompel_glob_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
