# Shared build helpers.  Sources of a folder are taken up by pattern so that
# a new file needs no build edit: *.cpp are the library, *_test.cpp its unit
# tests (beside their sources).

# Warnings for all of our own code.  -Werror only when ORQ_WERROR is on (CI).
add_library(orq_warnings INTERFACE)
target_compile_options(orq_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual
  -Wpointer-arith -Wformat=2 -Wimplicit-fallthrough -Wvla
  # Records laid out to the byte are packed on purpose; their members are
  # reached through copies, never through unaligned references.
  -Wno-address-of-packed-member)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(orq_warnings INTERFACE -Wlogical-op -Wduplicated-cond)
endif()
if(ORQ_WERROR)
  target_compile_options(orq_warnings INTERFACE -Werror)
endif()

# orq_sources(VAR DIR): the library sources of DIR (no tests, no fuzzers).
function(orq_sources var dir)
  file(GLOB all CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER all EXCLUDE REGEX "_test\\.cpp$")
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# orq_static(NAME DIR LIBS...): a static, position-independent library of
# DIR's sources, or an interface library while DIR has none yet.  DIR/include
# is its public header folder (headers included as "<lib>/<file>.h").
function(orq_static name dir)
  orq_sources(srcs ${dir})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${name} PUBLIC ${ARGN} PRIVATE orq_warnings)
    target_include_directories(${name} PUBLIC ${dir}/include PRIVATE ${dir})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
    target_include_directories(${name} INTERFACE ${dir}/include)
  endif()
endfunction()

# orq_unit_tests(NAME DIR LIBS...): one GoogleTest program of DIR's
# *_test.cpp files, registered with ctest.
function(orq_unit_tests name dir)
  if(NOT ORQ_BUILD_TESTS)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  if(NOT tests)
    return()
  endif()
  add_executable(${name} ${tests})
  target_include_directories(${name} PRIVATE ${dir})
  target_link_libraries(${name} PRIVATE ${ARGN} orq_test_support GTest::gtest_main GTest::gmock orq_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# orq_deliverable(NAME MAP map DIRS dir... LIBS lib...): a shared library of
# the DIRS' sources that exports only the names in its linker map.  The
# sources are also an object library NAME_objs, which the library's unit
# tests link to reach what the map keeps inside.
function(orq_deliverable name)
  cmake_parse_arguments(D "" "MAP" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(dir ${D_DIRS})
    orq_sources(dir_srcs ${dir})
    list(APPEND srcs ${dir_srcs})
  endforeach()
  add_library(${name}_objs OBJECT ${srcs})
  target_link_libraries(${name}_objs PUBLIC ${D_LIBS} PRIVATE orq_warnings)
  add_library(${name} SHARED)
  target_link_libraries(${name} PUBLIC ${name}_objs PRIVATE orq_warnings)
  target_link_options(${name} PRIVATE "-Wl,--version-script=${D_MAP}")
  # Every symbol resolved at link time; clang's sanitizer runtimes are only
  # linked into programs, so sanitized libraries are left open.
  if(NOT ORQ_SANITIZE AND NOT ORQ_FUZZ)
    target_link_options(${name} PRIVATE "-Wl,--no-undefined")
  endif()
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${D_MAP})
endfunction()
