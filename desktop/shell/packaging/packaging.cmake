# Installing orvanta-desktop as a desktop program, and its Debian package:
# the executable, a desktop entry, hicolor icons and AppStream metadata, all
# named after the identifier and filled in from identity.cmake.
#
#   cmake --install build --prefix /usr     installs
#   cmake --build build --target package    builds orvanta-desktop_<version>_<arch>.deb
include(GNUInstallDirs)

set(packaging_dir "${CMAKE_SOURCE_DIR}/desktop/shell/packaging")
set(icons_dir "${CMAKE_SOURCE_DIR}/desktop/shell/icons")
set(generated_dir "${CMAKE_BINARY_DIR}/packaging")

# The long description, for the package and the AppStream metadata alike.
file(READ "${packaging_dir}/description.txt" ORVANTA_LONG_DESCRIPTION)
string(STRIP "${ORVANTA_LONG_DESCRIPTION}" ORVANTA_LONG_DESCRIPTION)

# GTK names a window's class after the program, first letter upper-cased;
# docks match it against the entry's StartupWMClass.
string(SUBSTRING "${ORVANTA_PACKAGE_NAME}" 0 1 first)
string(SUBSTRING "${ORVANTA_PACKAGE_NAME}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(ORVANTA_WINDOW_CLASS "${first}${rest}")

configure_file("${packaging_dir}/desktop-entry.in" "${generated_dir}/${ORVANTA_IDENTIFIER}.desktop" @ONLY)
configure_file("${packaging_dir}/metainfo.xml.in" "${generated_dir}/${ORVANTA_IDENTIFIER}.metainfo.xml" @ONLY)

# Debian wants the changelog and the manual page compressed, without a time
# stamp in the header, so that the same sources give the same package.
execute_process(COMMAND date -u -R -d "${ORVANTA_RELEASE_DATE}"
                OUTPUT_VARIABLE release_date_rfc2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(TOUPPER "${ORVANTA_PACKAGE_NAME}" ORVANTA_PACKAGE_NAME_UPPER)
string(SUBSTRING "${ORVANTA_RELEASE_DATE}" 0 4 release_year)
configure_file("${packaging_dir}/copyright.in" "${generated_dir}/copyright" @ONLY)
configure_file("${packaging_dir}/changelog.in" "${generated_dir}/changelog" @ONLY)
configure_file("${packaging_dir}/manual-page.1.in" "${generated_dir}/${ORVANTA_PACKAGE_NAME}.1" @ONLY)
set(compressed)
foreach(file IN ITEMS changelog "${ORVANTA_PACKAGE_NAME}.1")
  add_custom_command(OUTPUT "${generated_dir}/${file}.gz"
    COMMAND gzip -9 -n -f -k "${generated_dir}/${file}"
    DEPENDS "${generated_dir}/${file}")
  list(APPEND compressed "${generated_dir}/${file}.gz")
endforeach()
add_custom_target(packaging-files ALL DEPENDS ${compressed})

install(TARGETS orvanta-desktop RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${generated_dir}/${ORVANTA_IDENTIFIER}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${generated_dir}/${ORVANTA_IDENTIFIER}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${generated_dir}/copyright" "${generated_dir}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${ORVANTA_PACKAGE_NAME}")
install(FILES "${generated_dir}/${ORVANTA_PACKAGE_NAME}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
foreach(icon IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES "${icons_dir}/${file}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
          RENAME "${ORVANTA_IDENTIFIER}.png")
endforeach()
install(FILES "${icons_dir}/icon.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${ORVANTA_IDENTIFIER}.svg")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${ORVANTA_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${ORVANTA_VERSION}")
set(CPACK_PACKAGE_VENDOR "${ORVANTA_AUTHORS}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ORVANTA_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "${ORVANTA_LONG_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANTA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the libraries the executable really links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ...and what the web process sandbox runs: bubblewrap, and the D-Bus proxy
# through which a sandboxed web process reaches the accessibility bus.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
include(CPack)
