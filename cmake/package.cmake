# The Debian package: `cpack -G DEB` in the build folder. What the programs link against is
# found by dpkg-shlibdeps, so the Qt 6 libraries it depends on follow the system it is built on.
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/packaging/man.cmake)
tagger_man_page(tavrin-tagger "edit the ID3 tags of an MP3 file in a window")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin-tagger)
set(CPACK_PACKAGE_VENDOR "Tavrin MP3 Tagger")
set(CPACK_PACKAGE_CONTACT "Tavrin MP3 Tagger <tagger@tavrin-tagger.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tavrin-tagger.example/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MP3 tag editor for ID3v1 and ID3v2 tags")
# Debian keeps each line of the long description within 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "tavrin-tagger opens one MP3 file at a time in a window and shows its ID3v1\n"
    "tag, twelve ID3v2 fields and its MPEG audio properties; it writes the edited\n"
    "tags back as ID3v1 and ID3v2.3 or 2.4, keeping the frames it does not show.\n"
    "tavrin-tag does the same from the shell for whole libraries: it shows, sets\n"
    "and removes tags of many files at once, on all processors.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# What Debian asks of every package: its change log (Debian's format, compressed) and its
# copyright file, in the package's documentation folder.
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

include(CPack)
