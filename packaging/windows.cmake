# Everything in one folder, as Windows programs are installed: the program and tarvexctl with
# the schema of its JSON documents, the real-device library and the restart tool it runs, the Qt and MinGW runtime DLLs and Qt's
# plugins, the project's license, and the licenses of what comes from others. The simulator,
# tests and benchmarks stay out.
#
# Every binary ships without its symbols and debug sections, which would make up most of the
# package; the build keeps its own for the tests. One stripped copy serves the zip and the
# installer alike, so that both ship the same bytes.
# tarvex_ship_stripped(<binary> <name> <folder in the package> [<target that builds it>])
set(stripped_binaries "")
function(tarvex_ship_stripped binary name destination)
    set(stripped ${CMAKE_CURRENT_BINARY_DIR}/stripped/${destination}/${name})
    add_custom_command(OUTPUT ${stripped}
                       COMMAND ${CMAKE_COMMAND} -E make_directory
                               ${CMAKE_CURRENT_BINARY_DIR}/stripped/${destination}
                       COMMAND ${CMAKE_STRIP} --strip-all -o ${stripped} ${binary}
                       DEPENDS ${binary} ${ARGN}
                       VERBATIM)
    install(PROGRAMS ${stripped} DESTINATION ${destination})
    set(stripped_binaries ${stripped_binaries} ${stripped} PARENT_SCOPE)
endfunction()
tarvex_ship_stripped($<TARGET_FILE:Tarvex> Tarvex.exe . Tarvex)
tarvex_ship_stripped($<TARGET_FILE:tarvexctl> tarvexctl.exe . tarvexctl)
tarvex_ship_stripped($<TARGET_FILE:Tarvexrestart64> Tarvexrestart64.exe . Tarvexrestart64)
tarvex_ship_stripped($<TARGET_FILE:tarvex_hid> Tarvex.dll . tarvex_hid)
# tarvex_ship_dll(<DLL of others> <folder in the package>)
function(tarvex_ship_dll dll destination)
    get_filename_component(name "${dll}" NAME)
    tarvex_ship_stripped(${dll} ${name} ${destination})
    set(stripped_binaries ${stripped_binaries} PARENT_SCOPE)
endfunction()
foreach(module Core Gui Widgets)
    get_target_property(dll Qt6::${module} IMPORTED_LOCATION_RELEASE)
    tarvex_ship_dll(${dll} .)
endforeach()
foreach(dll IN LISTS TARVEX_MINGW_RUNTIME_DLLS)
    tarvex_ship_dll(${dll} .)
endforeach()
# Qt looks for its plugins in the program's folder too.
get_target_property(dll Qt6::QWindowsIntegrationPlugin IMPORTED_LOCATION_RELEASE)
tarvex_ship_dll(${dll} platforms)
get_target_property(dll Qt6::QWindowsVistaStylePlugin IMPORTED_LOCATION_RELEASE)
tarvex_ship_dll(${dll} styles)
add_custom_target(tarvex_stripped ALL DEPENDS ${stripped_binaries})

# The schema of tarvexctl's JSON documents, where its help says it is.
get_target_property(schema tarvexctl TARVEX_SCHEMA_SOURCE)
get_target_property(schema_destination tarvexctl TARVEX_SCHEMA_DESTINATION)
install(FILES ${schema} DESTINATION ${schema_destination})

# tarvex_windows_text(<text file> <path in the package>): with Windows line ends, which
# Notepad needs, and a .txt name, which Windows opens without asking.
function(tarvex_windows_text source destination)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    set(converted ${CMAKE_CURRENT_BINARY_DIR}/windows_text/${destination})
    file(WRITE ${converted} "${text}")
    get_filename_component(folder ${destination} DIRECTORY)
    install(FILES ${converted} DESTINATION ./${folder})
endfunction()

# The project's own license beside the program; the installer's license page shows it.
tarvex_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)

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
tarvex_windows_text(/usr/share/doc/libqt6core6/copyright licenses/Qt/copyright.txt)
tarvex_windows_text(/usr/share/common-licenses/LGPL-3 licenses/Qt/LGPL-3.txt)
tarvex_windows_text(/usr/share/common-licenses/GPL-3 licenses/Qt/GPL-3.txt)
tarvex_windows_text(/usr/share/doc/gcc-mingw-w64-base/copyright
                    licenses/MinGW-w64/copyright-gcc.txt)
tarvex_windows_text(/usr/share/doc/mingw-w64-x86-64-dev/copyright
                    licenses/MinGW-w64/copyright-mingw-w64.txt)
tarvex_windows_text(${TARVEX_HIDAPI_SOURCE}/LICENSE.txt licenses/hidapi/LICENSE.txt)
tarvex_windows_text(${TARVEX_HIDAPI_SOURCE}/LICENSE-bsd.txt licenses/hidapi/LICENSE-bsd.txt)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR Tarvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tarvex-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarvex Configuration Utility")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tarvex)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "Tarvex Configuration Utility")
set(CPACK_NSIS_PACKAGE_NAME "Tarvex Configuration Utility")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/tarvex.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/tarvex.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME Tarvex.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_URL_INFO_ABOUT https://tarvex.example/)
# Under every page, where NSIS would name itself.
set(CPACK_NSIS_BRANDING_TEXT "Tarvex Configuration Utility ${PROJECT_VERSION}")
# The finish page's "Run Tarvex Configuration Utility", ticked; the program lies in the
# installed folder itself, not in CPack's bin folder.
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN Tarvex.exe)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_BINARY_DIR}/windows_text/LICENSE.txt)
# Sharp pages at every display scale, not a bitmap stretched from 96 dpi.
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# The NSIS code below reaches the installer as it is written here.
set(CPACK_VERBATIM_VARIABLES ON)
# The Start-menu entry made here, not from CPACK_PACKAGE_EXECUTABLES, whose target lies in a
# bin folder that this package does not have.
set(CPACK_NSIS_CREATE_ICONS_EXTRA [=[
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Tarvex Configuration Utility.lnk" "$INSTDIR\Tarvex.exe"
]=])
# The uninstaller runs this once for the default Start-menu folder and once for the one
# chosen at install, so an entry in either goes; both runs come after it removed the
# installer's own key, Software\Tarvex\Tarvex, so the vendor key above it goes too once empty.
set(CPACK_NSIS_DELETE_ICONS_EXTRA [=[
  Delete "$SMPROGRAMS\$MUI_TEMP\Tarvex Configuration Utility.lnk"
  DeleteRegKey /ifempty SHCTX "Software\Tarvex"
]=])
# The device locks the program made (one for each product id, or for each simulated device),
# in the folder it takes from the same variable; a lock
# that a running program holds open cannot be deleted, and it and its folder stay.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  ReadEnvStr $0 LOCALAPPDATA
  StrCmp $0 "" tarvex_locks_done
  Delete "$0\Tarvex\device-*.lock"
  RMDir "$0\Tarvex"
  tarvex_locks_done:
]=])
# A 64-bit installer for a 64-bit program: it needs no 32-bit Windows layer, and it installs
# under the 64-bit Program Files without being redirected.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# The installer's pages and uninstall entry: CMake's template with the changes it lists at
# its top.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/windows)
# The installer's own name, set per generator.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/windows/cpack_options.cmake)
include(CPack)
