# What the Windows cross-build takes from outside the clone: hidapi's source, which
# scripts/hidapi-windows keeps (Debian ships hidapi for Linux only), the shared MinGW runtime
# DLLs (Qt and the program share that one C++ runtime), and Qt for Windows from the cache
# that scripts/qt-windows fills. Tests under Wine find the DLLs through WINEPATH; the Windows
# package ships them beside the program.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/hidapi-windows --source
                OUTPUT_VARIABLE TARVEX_HIDAPI_SOURCE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS "${TARVEX_HIDAPI_SOURCE}/windows/hid.c")
    message(FATAL_ERROR "hidapi's source for Windows is missing: run scripts/hidapi-windows")
endif()

foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    file(REAL_PATH "${path}" path)
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "The MinGW runtime ${dll} is missing (g++-mingw-w64-x86-64)")
    endif()
    list(APPEND TARVEX_MINGW_RUNTIME_DLLS "${path}")
endforeach()

set(wine_folders "")
foreach(dll IN LISTS TARVEX_MINGW_RUNTIME_DLLS)
    get_filename_component(folder "${dll}" DIRECTORY)
    list(APPEND wine_folders "${folder}")
endforeach()

if(TARVEX_GUI)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/qt-windows --prefix
                    OUTPUT_VARIABLE TARVEX_QT_WINDOWS_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    if(NOT EXISTS "${TARVEX_QT_WINDOWS_PREFIX}/.complete")
        message(FATAL_ERROR "Qt for Windows is not built yet: run scripts/qt-windows "
                            "(about 25 minutes once; later builds reuse its cache)")
    endif()
    list(APPEND CMAKE_FIND_ROOT_PATH "${TARVEX_QT_WINDOWS_PREFIX}")
    # moc, rcc and uic come from the host's Qt of the same version.
    set(QT_HOST_PATH /usr)
    file(GLOB host_info /usr/lib/*/cmake/Qt6HostInfo)
    get_filename_component(QT_HOST_PATH_CMAKE_DIR "${host_info}" DIRECTORY)
    list(APPEND wine_folders "${TARVEX_QT_WINDOWS_PREFIX}/bin")
endif()

list(REMOVE_DUPLICATES wine_folders)
list(TRANSFORM wine_folders PREPEND "Z:")
# WINEPATH separates folders with ';', which CMake's lists use too: escaped, so that the
# value survives as one ENVIRONMENT_MODIFICATION entry.
string(REPLACE ";" "\\;" TARVEX_WINE_PATH "${wine_folders}")
