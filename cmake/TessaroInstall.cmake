# What `cmake --install` and CPack ship: the application alone. The tests, benchmarks and
# tools have no install rules. Its fonts, icons, logos and pictures are compiled into its
# resources (assets/assets.qrc): nothing beside the executable is read at run time, apart from
# Qt's own plugins and translations, which come with Qt (on Debian, from the packages the .deb
# depends on).
#
#   cmake --install <build> --prefix <folder>      the tree below
#   scripts/package                                the Debian package (Release, cpack -G DEB)
#
# Linux: bin/tessaro, share/applications/<id>.desktop (the tessaro: link handler),
# share/metainfo/<id>.metainfo.xml, share/icons/hicolor/<size>/apps/<id>.png and the SVG.
# Windows: bin/tessaro.exe with Qt's libraries and plugins beside it, and an NSIS installer
# (cpack -G NSIS) that registers the tessaro: scheme for the user and adds a Start-menu entry.
include(GNUInstallDirs)

# Raise with the project's VERSION: the AppStream metadata names the release and its date.
set(TESSARO_RELEASE_DATE 2026-12-14)

set(CPACK_PACKAGE_NAME tessaro)
set(CPACK_PACKAGE_VENDOR Tessaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Credit sales with installment schedules, shared with the customers")
set(CPACK_PACKAGE_DESCRIPTION
  "Small businesses keep a ledger of their credit sales and installment schedules; their customers see, confirm and declare payment of what they owe. Persian, right to left.")
set(CPACK_PACKAGE_HOMEPAGE_URL https://tessaro.ir)
set(CPACK_PACKAGE_CONTACT "Tessaro <support@tessaro.ir>" CACHE STRING "Maintainer named in the packages")
set(CPACK_STRIP_FILES ON)
# The values below reach the generators as written (backslashes in the Windows registry paths).
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  install(TARGETS tessaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    RUNTIME_DEPENDENCY_SET tessaro_runtime_libraries)
  # Qt's libraries, plugins and translations beside the executable (windeployqt), with a qt.conf.
  qt_generate_deploy_app_script(TARGET tessaro FILENAME_VARIABLE tessaro_deploy_script)
  install(SCRIPT ${tessaro_deploy_script})
  # The other libraries (OpenSSL, SQLite, QtKeychain, QCoro, libsignal-protocol-c, cairo,
  # Pango) are copied from the bin folders of the prefixes the build found them in.
  set(tessaro_dll_dirs)
  foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND tessaro_dll_dirs ${prefix}/bin)
  endforeach()
  install(RUNTIME_DEPENDENCY_SET tessaro_runtime_libraries
    DESTINATION ${CMAKE_INSTALL_BINDIR}
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-" "^Qt6"
    POST_EXCLUDE_REGEXES "[Ss]ystem32/"
    DIRECTORIES ${tessaro_dll_dirs})

  set(CPACK_GENERATOR NSIS)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Tessaro)
  set(CPACK_NSIS_PACKAGE_NAME Tessaro)
  set(CPACK_NSIS_DISPLAY_NAME Tessaro)
  set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\tessaro.exe)
  # The Start-menu entry: bin/tessaro.exe, named Tessaro.
  set(CPACK_PACKAGE_EXECUTABLES tessaro Tessaro)
  # The tessaro: scheme for the user who installs, as the application itself writes it at
  # start (DesktopDeepLinkSource::registerUrlScheme), so a link works before the first start.
  # The installer asks for elevation; HKCU is then the hive of the account that elevated,
  # the user's own unless another account's password was given (the first start fixes that).
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [=[
  WriteRegStr HKCU "Software\Classes\tessaro" "" "URL:Tessaro"
  WriteRegStr HKCU "Software\Classes\tessaro" "URL Protocol" ""
  WriteRegStr HKCU "Software\Classes\tessaro\shell\open\command" "" '"$INSTDIR\bin\tessaro.exe" -- "%1"'
]=])
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  DeleteRegKey HKCU "Software\Classes\tessaro"
]=])
elseif(UNIX AND NOT APPLE)
  install(TARGETS tessaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(tessaro_packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
  set(tessaro_generated ${PROJECT_BINARY_DIR}/packaging)

  # The desktop entry makes the application the handler of tessaro: links; the package's
  # triggers (desktop-file-utils) update the desktop database when it is installed.
  configure_file(${tessaro_packaging}/ir.tessaro.Tessaro.desktop.in
    ${tessaro_generated}/${TESSARO_APP_ID}.desktop @ONLY)
  configure_file(${tessaro_packaging}/ir.tessaro.Tessaro.metainfo.xml.in
    ${tessaro_generated}/${TESSARO_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${tessaro_generated}/${TESSARO_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${tessaro_generated}/${TESSARO_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon: the drawing itself, and PNGs at the usual sizes rendered from it when building
  # (rsvg-convert, from librsvg2-bin; scripts/setup installs it).
  set(tessaro_icon_svg ${PROJECT_SOURCE_DIR}/assets/icon/desktop_app_icon.svg)
  install(FILES ${tessaro_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${TESSARO_APP_ID}.svg)
  find_program(TESSARO_RSVG_CONVERT rsvg-convert)
  if(TESSARO_RSVG_CONVERT)
    set(tessaro_icon_pngs)
    foreach(size 16 24 32 48 64 128 256 512)
      set(png ${tessaro_generated}/icons/${size}x${size}/${TESSARO_APP_ID}.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${tessaro_generated}/icons/${size}x${size}
        COMMAND ${TESSARO_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${tessaro_icon_svg}
        DEPENDS ${tessaro_icon_svg}
        COMMENT "Rendering the application icon at ${size}x${size}"
        VERBATIM)
      list(APPEND tessaro_icon_pngs ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(tessaro_icons ALL DEPENDS ${tessaro_icon_pngs})
  else()
    message(WARNING "rsvg-convert not found (librsvg2-bin): the installed icon is the SVG alone")
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  # Qt, QtKeychain, OpenSSL, SQLite, libsignal-protocol-c, cairo and Pango from the libraries
  # the executable links (dpkg-shlibdeps; Qt's X11 platform plugin comes with libqt6gui6).
  # Qt's Persian translations are loaded, not linked, so their package is named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
  # The secure store needs a Secret Service; links and mail open through xdg-open; the
  # triggers of desktop-file-utils and hicolor-icon-theme keep the desktop's link-handler
  # and icon caches up to date.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, xdg-utils, desktop-file-utils, hicolor-icon-theme")
endif()

include(CPack)
