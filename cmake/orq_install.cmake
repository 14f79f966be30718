# What `cmake --install BUILD --prefix P` puts in place: the driver
# libraries, the platform library and the minimal plug-in in P/lib, the
# programs in P/bin (finding the libraries through an $ORIGIN-relative
# RUNPATH), the public headers in P/include/orq, a CMake package
# (find_package(orq): imported targets orq::platform, orq::ui, orq::gfx,
# orq::spool) and a pkg-config file (orq.pc).
include(CMakePackageConfigHelpers)

set(orq_shared_libraries orqplatform orqui orqgfx orqspool)
set(orq_programs orqprint orqpdd pxldump)

# Shared libraries carry the project's version in their SONAME.
foreach(lib ${orq_shared_libraries})
  set_target_properties(${lib} PROPERTIES VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    INSTALL_RPATH "$ORIGIN")
endforeach()
foreach(program ${orq_programs})
  set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endforeach()

install(TARGETS ${orq_shared_libraries}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The plug-in a model without one of its own gets, found beside the
# printer interface library.
set_target_properties(orqminimal PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS orqminimal LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ${orq_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(dir platform settings ui job render draw)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orq
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/models/quire30.pdd ${PROJECT_SOURCE_DIR}/models/quire45c.pdd
  ${PROJECT_SOURCE_DIR}/models/kestrova-common.pdd ${PROJECT_SOURCE_DIR}/models/sample-job.page
  DESTINATION ${CMAKE_INSTALL_DATADIR}/orq/models)

set(orq_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/orq)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/orqConfig.cmake.in
  ${PROJECT_BINARY_DIR}/orqConfig.cmake INSTALL_DESTINATION ${orq_cmake_dir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orqConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/orqConfig.cmake ${PROJECT_BINARY_DIR}/orqConfigVersion.cmake
  DESTINATION ${orq_cmake_dir})
# The file finds the prefix from where it lies, wherever it is installed.
file(RELATIVE_PATH orq_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" orq_pc_to_prefix "${orq_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/orq.pc.in ${PROJECT_BINARY_DIR}/orq.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orq.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(ORQ_BUILD_TESTS)
  # An installed tree works on its own: its programs find their libraries,
  # print the sample job, and other projects find the package.
  add_test(NAME install_tree
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DWORK=${PROJECT_BINARY_DIR}/install_test
            -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/install_test.cmake)
  set_tests_properties(install_tree PROPERTIES RUN_SERIAL TRUE)
endif()
