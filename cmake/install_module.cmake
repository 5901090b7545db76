# The module installed for other programs: the shared library, its public headers, a CMake
# package (find_package(mdlID3 CONFIG) gives mdlID3::mdlID3) and a pkg-config file (mdlid3).
# Components: "library" holds what a program needs to run, "development" what it needs to be
# built; each is one Debian package (cmake/package.cmake).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(module_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/mdlID3)

# Debian installs shared libraries without the executable bits.
install(TARGETS mdlID3_shared EXPORT mdlID3Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT library NAMELINK_COMPONENT development
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# mdlID3.h includes the standard library's headers and the export macro, nothing else.
install(FILES ${PROJECT_SOURCE_DIR}/mdlID3/mdlID3.h ${PROJECT_SOURCE_DIR}/mdlID3/mdlID3_export.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mdlID3 COMPONENT development)

install(EXPORT mdlID3Targets NAMESPACE mdlID3:: DESTINATION ${module_cmake_dir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/mdlID3Config.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/mdlID3Config.cmake INSTALL_DESTINATION ${module_cmake_dir})
# One major version is one SONAME: a program built against 1.2 runs with 1.5, not with 2.0.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/mdlID3ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mdlID3Config.cmake ${CMAKE_CURRENT_BINARY_DIR}/mdlID3ConfigVersion.cmake
        DESTINATION ${module_cmake_dir} COMPONENT development)

# The pkg-config file names the prefix the install is made under (--prefix, or the package's
# /usr), known only when it runs.
set(pc_in ${PROJECT_SOURCE_DIR}/cmake/mdlid3.pc.in)
set(pc ${CMAKE_CURRENT_BINARY_DIR}/mdlid3.pc)
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${pc_in}\" \"${pc}\" @ONLY)" COMPONENT development)
install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
