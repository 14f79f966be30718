# Installs the build into WORK/prefix and checks the installed tree.
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err WORKING_DIRECTORY ${WORK})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit ${rc}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

foreach(f bin/orqprint bin/orqpdd bin/pxldump lib/liborqplatform.so lib/liborqui.so lib/liborqgfx.so
          lib/liborqspool.so lib/liborqminimal.so include/orq/platform/spooler.h include/orq/settings/settings_exports.h
          lib/cmake/orq/orqConfig.cmake lib/pkgconfig/orq.pc share/orq/models/quire45c.pdd)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# Libraries carry the version in their SONAME; programs and libraries find
# theirs relative to where they lie.
string(REGEX MATCH "^[0-9]+\\.[0-9]+" series ${VERSION})
foreach(lib platform ui gfx spool)
  run(readelf -d ${prefix}/lib/liborq${lib}.so)
  if(NOT out MATCHES "SONAME[^\n]*liborq${lib}\\.so\\.${series}\\]")
    message(FATAL_ERROR "liborq${lib}.so: no versioned SONAME\n${out}")
  endif()
endforeach()
foreach(program orqprint orqpdd pxldump)
  run(readelf -d ${prefix}/bin/${program})
  if(NOT out MATCHES "RUNPATH[^\n]*\\[\\$ORIGIN/\\.\\./lib")
    message(FATAL_ERROR "${program}: no $ORIGIN RUNPATH\n${out}")
  endif()
endforeach()

# The platform library exports no names of the C++ library.
run(nm -D --defined-only ${prefix}/lib/liborqplatform.so)
if(out MATCHES " _ZNSt| _ZN9__gnu_cxx| _ZTISt| _ZTSSt")
  message(FATAL_ERROR "liborqplatform.so exports C++ library names")
endif()

# The installed programs work on their own, from another folder.
run(${prefix}/bin/orqprint --root ${WORK}/store install ${prefix}/share/orq/models/quire45c.pdd --quiet)
run(${prefix}/bin/orqprint --root ${WORK}/store print --printer quire45c --output ${WORK}/job.pxl
    ${prefix}/share/orq/models/sample-job.page)
run(${prefix}/bin/pxldump --check ${WORK}/job.pxl)

# Other projects find the package, with CMake and with pkg-config.
file(WRITE ${WORK}/use/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\nproject(use CXX)\n"
     "find_package(orq ${VERSION} REQUIRED)\nadd_executable(use use.cpp)\n"
     "target_link_libraries(use PRIVATE orq::platform)\n")
file(WRITE ${WORK}/use/use.cpp "#include \"platform/store.h\"\nint main() { return OrqStoreRoot().empty(); }\n")
run(${CMAKE_COMMAND} -S ${WORK}/use -B ${WORK}/use/build -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK}/use/build)
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs orq)
  if(NOT out MATCHES "-I${prefix}/lib/pkgconfig/\\.\\./\\.\\./include/orq")
    message(FATAL_ERROR "orq.pc does not name the installed tree: ${out}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
