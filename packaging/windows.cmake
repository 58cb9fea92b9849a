# Everything in one folder, as Windows programs are installed: the program and tarvexctl, the
# real-device library and the restart tool it runs, the Qt and MinGW runtime DLLs and Qt's
# plugins, the project's license, and the licenses of what comes from others. The simulator,
# tests and benchmarks stay out.
install(TARGETS Tarvex Tarvexrestart64 tarvexctl RUNTIME DESTINATION .)
install(TARGETS tarvex_hid RUNTIME DESTINATION .)

# The DLLs of others ship without their symbols, which would make up most of the package.
# tarvex_strip_dll(<DLL> <folder in the package>)
set(stripped_dlls "")
function(tarvex_strip_dll dll destination)
    get_filename_component(name "${dll}" NAME)
    set(stripped ${CMAKE_CURRENT_BINARY_DIR}/stripped/${destination}/${name})
    add_custom_command(OUTPUT ${stripped}
                       COMMAND ${CMAKE_COMMAND} -E make_directory
                               ${CMAKE_CURRENT_BINARY_DIR}/stripped/${destination}
                       COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${stripped} ${dll}
                       DEPENDS ${dll}
                       VERBATIM)
    install(FILES ${stripped} DESTINATION ${destination})
    set(stripped_dlls ${stripped_dlls} ${stripped} PARENT_SCOPE)
endfunction()
foreach(module Core Gui Widgets)
    get_target_property(dll Qt6::${module} IMPORTED_LOCATION_RELEASE)
    tarvex_strip_dll(${dll} .)
endforeach()
foreach(dll IN LISTS TARVEX_MINGW_RUNTIME_DLLS)
    tarvex_strip_dll(${dll} .)
endforeach()
# Qt looks for its plugins in the program's folder too.
get_target_property(dll Qt6::QWindowsIntegrationPlugin IMPORTED_LOCATION_RELEASE)
tarvex_strip_dll(${dll} platforms)
get_target_property(dll Qt6::QWindowsVistaStylePlugin IMPORTED_LOCATION_RELEASE)
tarvex_strip_dll(${dll} styles)
add_custom_target(tarvex_stripped_dlls ALL DEPENDS ${stripped_dlls})

# The project's own license beside the program, with Windows line ends as the notices have.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)

# The notices: which source each part was built from and under which license.
foreach(package qt6-base-dev libhidapi-dev g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)
    execute_process(COMMAND dpkg-query -W "-f=\${source:Package} \${source:Version}" ${package}
                    OUTPUT_VARIABLE source COMMAND_ERROR_IS_FATAL ANY)
    string(MAKE_C_IDENTIFIER ${package} name)
    set(source_${name} "${source}")
endforeach()
configure_file(windows/THIRD-PARTY.txt.in ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt DESTINATION licenses)
install(FILES /usr/share/doc/libqt6core6/copyright DESTINATION licenses/Qt)
install(FILES /usr/share/common-licenses/LGPL-3 DESTINATION licenses/Qt RENAME LGPL-3.txt)
install(FILES /usr/share/common-licenses/GPL-3 DESTINATION licenses/Qt RENAME GPL-3.txt)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licenses/MinGW-w64
        RENAME copyright-gcc)
install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright DESTINATION licenses/MinGW-w64
        RENAME copyright-mingw-w64)
install(FILES ${TARVEX_HIDAPI_SOURCE}/LICENSE.txt ${TARVEX_HIDAPI_SOURCE}/LICENSE-bsd.txt
        DESTINATION licenses/hidapi)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR Tarvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tarvex-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarvex Configuration Utility")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tarvex)
set(CPACK_PACKAGE_EXECUTABLES Tarvex "Tarvex Configuration Utility")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "Tarvex Configuration Utility")
set(CPACK_NSIS_PACKAGE_NAME "Tarvex Configuration Utility")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/tarvex.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/tarvex.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME Tarvex.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A 64-bit installer for a 64-bit program: it needs no 32-bit Windows layer, and it installs
# under the 64-bit Program Files without being redirected.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# The installer's own name, set per generator.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/windows/cpack_options.cmake)
include(CPack)
