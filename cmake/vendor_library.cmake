# tarvex_vendor_library(<target> OUTPUT_NAME <name> [OUTPUT_DIRECTORY <folder>]
#                       [OBJECTS <object library>] [SOURCES <file>...]): a shared library with
# the vendor library's exports, built from its sources or from the objects of an object
# library (which then compiles as a vendor library too), as the program loads one by name.
function(tarvex_vendor_library target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY;OBJECTS" "SOURCES")
    add_library(${target} SHARED ${ARG_SOURCES})
    # vendor_exports.h exports the calls only where this is defined.
    target_compile_definitions(${target} PRIVATE TARVEX_BUILDING_VENDOR_LIBRARY)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    if(ARG_OBJECTS)
        target_compile_definitions(${ARG_OBJECTS} PRIVATE TARVEX_BUILDING_VENDOR_LIBRARY)
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:${ARG_OBJECTS}>)
    endif()
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
    if(ARG_OUTPUT_DIRECTORY)
        set_target_properties(${target} PROPERTIES
            LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
            RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
    endif()
    if(WIN32)
        # Tarvex.dll, not libTarvex.dll; --kill-at exports the __stdcall names undecorated.
        set_target_properties(${target} PROPERTIES PREFIX "")
        target_link_options(${target} PRIVATE -Wl,--kill-at)
    endif()
endfunction()
