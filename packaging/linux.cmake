# The installed configurator on Linux: the program and tarvexctl with its bash completion, the
# real-device library and the restart tool in their private folder, the udev rule, the desktop
# entry and the icon; and the same as a Debian package. The simulator, tests and benchmarks
# stay out.
install(TARGETS Tarvex tarvexctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES tarvexctl.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarvexctl)
install(TARGETS tarvex_hid LIBRARY DESTINATION ${TARVEX_INSTALL_PRIVATEDIR})
install(TARGETS Tarvexrestart64 RUNTIME DESTINATION ${TARVEX_INSTALL_PRIVATEDIR})
# udev reads lib/udev/rules.d under /usr only: an install under another prefix needs the rule
# copied to /etc/udev/rules.d.
install(FILES 70-tarvex.rules DESTINATION lib/udev/rules.d)
install(FILES tarvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES tarvex.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarvex maintainers <maintainers@tarvex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator for the Tarvex USB input device")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Shows the live level of each of the Tarvex's six analog channels, edits\n"
    "their keys, joystick axes and options, reads the configuration from the\n"
    "device, writes it back and keeps it in files; tarvexctl does the same\n"
    "from the command line and keeps configurations as JSON too. Includes the\n"
    "library that reaches real devices, the tool that restarts a device after\n"
    "a write, and a udev rule that lets the logged-in user open the device.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Qt 6 Widgets and hidapi's hidraw backend, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
