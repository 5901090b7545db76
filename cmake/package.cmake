# The Debian package: `cpack -G DEB` in the build folder. What the program links against is
# found by dpkg-shlibdeps, so the Qt 6 libraries it depends on follow the system it is built on.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin-tagger)
set(CPACK_PACKAGE_VENDOR "Tavrin MP3 Tagger")
set(CPACK_PACKAGE_CONTACT "Tavrin MP3 Tagger <tagger@tavrin-tagger.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tavrin-tagger.example/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MP3 tag editor for ID3v1 and ID3v2 tags")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Opens one MP3 file at a time and shows its ID3v1 tag, twelve ID3v2 fields and its MPEG\n"
    "audio properties; writes the edited tags back as ID3v1 and ID3v2.3 or 2.4, keeping the\n"
    "frames it does not show.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
