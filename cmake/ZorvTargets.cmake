# One place for the compiler settings every Zorv target shares.
function(zorv_target_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wsuggest-override -Werror=format-security)
endfunction()

# A static library that is also a QML module. The QML files sit beside the C++ they bind to.
function(zorv_qml_library target uri)
    cmake_parse_arguments(ARG "" "" "SOURCES;QML_FILES;DEPENDENCIES;LIBRARIES" ${ARGN})
    qt_add_library(${target} STATIC)
    string(REPLACE "." "/" module_path ${uri})
    qt_add_qml_module(${target}
        URI ${uri}
        VERSION 1.0
        RESOURCE_PREFIX /qt/qml
        OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${module_path}
        SOURCES ${ARG_SOURCES}
        QML_FILES ${ARG_QML_FILES}
        DEPENDENCIES ${ARG_DEPENDENCIES}
        NO_PLUGIN_OPTIONAL)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LIBRARIES})
    zorv_target_warnings(${target})
endfunction()
