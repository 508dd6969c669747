# What an installation adds for the desktop beside the two programs and their data (installed in
# src/app): the desktop entry, the AppStream metainfo, the icon in the hicolor theme, the manual
# pages and the bash completion; and the Debian package that CPack makes of it all
# (cmake --build BUILD --target package, or scripts/make-package.sh).
include(GNUInstallDirs)

set(QUILLOMAR_APP_ID io.github.quillomar.Quillomar)

install(FILES ${PROJECT_SOURCE_DIR}/data/${QUILLOMAR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${QUILLOMAR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/quillomar.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUILLOMAR_APP_ID}.svg)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/hicolor/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/data/completion/quillomar-batch
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillomar)

# The manual pages with the project's version, compressed as Debian keeps them (gzip -9n: no
# name or time stamp inside, so the package is the same at every build).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(man_pages)
foreach(page quillomar quillomar-batch)
  configure_file(${PROJECT_SOURCE_DIR}/data/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1
                 @ONLY)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.1.gz
    COMMAND ${GZIP_PROGRAM} -9nf -k ${PROJECT_BINARY_DIR}/man/${page}.1
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.1
    COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND man_pages ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(quillomar_man ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The file managers' right-click actions ("Open in Quillomar", "Quillomar: NAME" for each
# shipped named settings), written at build time from data/Data/*.set by
# scripts/make-file-manager-actions.sh, naming the folders of the installed package (/usr).
set(file_manager_dir ${PROJECT_BINARY_DIR}/filemanager)
set(file_manager_prefix /usr)
file(GLOB shipped_settings CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/Data/*.set)
set(file_manager_files ${file_manager_dir}/thunar-uca.xml
    ${file_manager_dir}/${QUILLOMAR_APP_ID}.servicemenu.desktop
    ${file_manager_dir}/quillomar_nautilus.py)
add_custom_command(
  OUTPUT ${file_manager_files}
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/make-file-manager-actions.sh
          ${PROJECT_SOURCE_DIR}/data/Data ${file_manager_dir}
          ${file_manager_prefix}/${CMAKE_INSTALL_DATADIR}
          ${file_manager_prefix}/${CMAKE_INSTALL_LIBEXECDIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-file-manager-actions.sh
          ${PROJECT_SOURCE_DIR}/data/filemanager/quillomar_nautilus.py ${shipped_settings}
  COMMENT "Writing the file managers' actions")
add_custom_target(quillomar_file_manager ALL DEPENDS ${file_manager_files})
install(DIRECTORY ${file_manager_dir}/nemo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions)
install(FILES ${file_manager_dir}/${QUILLOMAR_APP_ID}.servicemenu.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus)
install(FILES ${file_manager_dir}/quillomar_nautilus.py
        DESTINATION ${CMAKE_INSTALL_DATADIR}/nautilus-python/extensions)
install(FILES ${file_manager_dir}/thunar-uca.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quillomar/filemanager)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/data/filemanager/quillomar-file-manager
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quillomar)

# The Debian package. Its library dependencies are computed by dpkg-shlibdeps from the programs
# as built; only what the programs use without linking it is named here: the fonts the text
# watermark and the windows ask for by name (fontconfig falls back to other faces without them),
# notify-send for the notification at the end of a right-click run, and the Nautilus extension's
# bindings.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillomar)
set(CPACK_PACKAGE_VENDOR "The Quillomar developers")
set(CPACK_PACKAGE_CONTACT "The Quillomar developers <quillomar@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch picture processor: resize, watermark, rename, convert")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillomar processes pictures in batches. Gather picture files into a list, set how they are \
to be resized, watermarked (a line of text with date, file-name and EXIF macros, or an image \
logo), renamed and written (JPEG, PNG, TIFF, GIF, BMP, PCX, TGA, WebP or AVIF), check the result \
in a live preview, and run the batch with progress, replace questions and a log. It reads HEIC, \
AVIF, WebP, JPEG XL, JPEG 2000 and camera RAW files too.\n\
.\n\
The package holds the desktop program quillomar and its command-line twin quillomar-batch, \
which runs the same jobs in scripts and on servers.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/quillomar/quillomar")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-wine, libnotify-bin")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-nautilus")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
