# The Debian packages: `cpack -G DEB` in the build folder makes three, one per install
# component: tavrin-tagger (the programs), libmdlid3-N (the module's shared library) and
# libmdlid3-dev (what building against it needs). What the programs link against is found by
# dpkg-shlibdeps, so the Qt 6 libraries they depend on follow the system they are built on.
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/packaging/man.cmake)
tagger_man_page(tavrin-tagger "edit the ID3 tags of an MP3 file in a window")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs library development)
set(CPACK_PACKAGE_NAME tavrin-tagger)
set(CPACK_PACKAGE_VENDOR "Tavrin MP3 Tagger")
set(CPACK_PACKAGE_CONTACT "Tavrin MP3 Tagger <tagger@tavrin-tagger.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tavrin-tagger.example/")
# Each package's description starts with its own summary line: CPack puts a summary set for
# all of them (CPACK_PACKAGE_DESCRIPTION_SUMMARY) in front of every one. Debian keeps each
# line of a long description within 80 characters.
string(CONCAT CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "MP3 tag editor for ID3v1 and ID3v2 tags\n"
    "tavrin-tagger opens one MP3 file at a time in a window and shows its ID3v1\n"
    "tag, twelve ID3v2 fields and its MPEG audio properties; it writes the edited\n"
    "tags back as ID3v1 and ID3v2.3 or 2.4, keeping the frames it does not show.\n"
    "tavrin-tag does the same from the shell for whole libraries: it shows, sets\n"
    "and removes tags of many files at once, on all processors.")
set(module_summary
    "mdlID3, the tag module of tavrin-tagger, reads and writes the ID3v1 and ID3v2\n"
    "tags of MP3 files, keeping the frames it does not change, and describes their\n"
    "MPEG audio.\n")
string(CONCAT CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "C++ library for reading and writing ID3 tags of MP3 files\n" ${module_summary}
    "This package holds the shared library.")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "C++ library for reading and writing ID3 tags of MP3 files (development)\n" ${module_summary}
    "This package holds its header, its CMake package (mdlID3::mdlID3) and its\n"
    "pkg-config file (mdlid3).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME tavrin-tagger)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libmdlid3-${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libmdlid3-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)

# The programs use calls of the module that may change in any release (mdlID3.h), so they
# depend on the library of their own version; so does the -dev package.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
if(TAGGER_SHARED_PROGRAMS)
  set(CPACK_COMPONENT_PROGRAMS_DEPENDS library)
endif()
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)

# dpkg-shlibdeps finds the libraries of the programs, libmdlid3 among them in the build folder
# (it has no package yet, hence no dependency of its own: the one above stands for it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/mdlID3)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
# The library package declares its SONAME (shlibs) and asks dpkg to run ldconfig once
# (triggers). CPack would otherwise add maintainer scripts that run ldconfig themselves,
# which Debian no longer does; so its dependencies are worked out by dpkg-shlibdeps in the
# packaging step (packaging/library_depends.cmake) instead of by CPack's own call.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
set(module_shlibs ${CMAKE_CURRENT_BINARY_DIR}/shlibs)
file(WRITE ${module_shlibs}
     "libmdlid3 ${PROJECT_VERSION_MAJOR} ${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${module_shlibs} ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(TAGGER_MODULE_FILE ${CMAKE_BINARY_DIR}/mdlID3/libmdlid3.so.${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/library_depends.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/library_depends.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/library_depends.cmake)

# What Debian asks of every package: its change log (Debian's format, compressed) and its
# copyright file, in the package's documentation folder.
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(changelog ALL DEPENDS ${changelog})
foreach(component programs library development)
  string(TOUPPER ${component} name)
  install(FILES ${changelog} ${PROJECT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${name}_PACKAGE_NAME} COMPONENT ${component})
endforeach()

include(CPack)
