# The installed configurator on Linux: the program and tarvexctl with their manual pages and
# tarvexctl's bash completion and JSON schema, the real-device library and the restart tool
# in their private folder, the udev rule, the desktop entry with its AppStream metadata, the
# configuration files' MIME type and the icon at the usual sizes; and the same as a Debian
# package with its copyright, changelog and maintainer
# scripts. The simulator, tests and benchmarks stay out.
install(TARGETS Tarvex tarvexctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES tarvexctl.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarvexctl)
# The schema of tarvexctl's JSON documents, where its help says it is.
get_target_property(schema tarvexctl TARVEX_SCHEMA_SOURCE)
get_target_property(schema_destination tarvexctl TARVEX_SCHEMA_DESTINATION)
install(FILES ${schema} DESTINATION ${schema_destination})
install(TARGETS tarvex_hid LIBRARY DESTINATION ${TARVEX_INSTALL_PRIVATEDIR})
install(TARGETS Tarvexrestart64 RUNTIME DESTINATION ${TARVEX_INSTALL_PRIVATEDIR})
# udev reads lib/udev/rules.d under /usr only: an install under another prefix needs the rule
# copied to /etc/udev/rules.d.
install(FILES 70-tarvex.rules DESTINATION lib/udev/rules.d)
# The desktop entry is named after the AppStream id, which names its launchable by it; so is
# the MIME type of the configuration files it opens. Debian's shared-mime-info and
# desktop-file-utils update their caches by dpkg triggers on these folders.
install(FILES example.tarvex.Tarvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES example.tarvex.Tarvex.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES example.tarvex.Tarvex.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The PNGs are rendered from tarvex.svg (rsvg-convert -w N -h N) and kept in the source, so
# that building needs no SVG renderer.
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES icons/tarvex-${size}.png RENAME tarvex.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES tarvex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages for the programs on the PATH (the restart tool is run by the library only) and
# the changelog compressed as Debian wants them: at the highest level and
# without the file's name and time, so that the same source gives the same package.
# tarvex_gzip(<source file> <destination folder>)
set(gzipped "")
function(tarvex_gzip source destination)
    get_filename_component(name "${source}" NAME)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/gz/${name})
    add_custom_command(OUTPUT ${copy}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                       COMMAND gzip -9nf ${copy}
                       DEPENDS ${source}
                       VERBATIM)
    install(FILES ${copy}.gz DESTINATION ${destination})
    set(gzipped ${gzipped} ${copy}.gz PARENT_SCOPE)
endfunction()
foreach(page Tarvex tarvexctl)
    tarvex_gzip(${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1 ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The package's changelog names the version it packages.
file(STRINGS debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^tarvex \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog does not begin with version ${PROJECT_VERSION}")
endif()
# Debian's folder of the package's documents, named after the package.
set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvex)
tarvex_gzip(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog ${docdir})
install(FILES debian/copyright DESTINATION ${docdir})
add_custom_target(tarvex_gzipped ALL DEPENDS ${gzipped})

# The maintainer scripts have udev apply the rule to the devices already plugged in, after
# an install and after a removal. Shipping a postinst and a postrm also keeps CPack from
# writing its own, which would run ldconfig for the private folder under /usr/lib.
foreach(script postinst postrm)
    if(script STREQUAL postinst)
        set(TARVEX_MAINTSCRIPT_ACTION configure)
        set(TARVEX_MAINTSCRIPT_STEP install)
    else()
        set(TARVEX_MAINTSCRIPT_ACTION remove)
        set(TARVEX_MAINTSCRIPT_STEP removal)
    endif()
    configure_file(debian/maintscript.in debian/${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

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
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tarvex.example/)
# Qt 6 Widgets and hidapi's hidraw backend, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# tarvexctl's completion works only with bash-completion.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
# The binaries ship without their symbols; no debug package is made.
set(CPACK_STRIP_FILES ON)
# The maintainer scripts 0755 and the other control files 0644, as dpkg expects them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_BINARY_DIR}/debian/postinst ${CMAKE_CURRENT_BINARY_DIR}/debian/postrm)
include(CPack)
