# nimbra_add_library(NAME) builds a static library from every source of the calling folder.
# Each code folder is one library; a reader finds a class by the file named after it.
function(nimbra_add_library name)
    cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# nimbra_add_program(NAME SOURCES ... LIBS ...) builds a program into the application directory
# and installs it into the installed one, so every program of the application goes along.
function(nimbra_add_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${NIMBRA_APP_DIR}")
    install(TARGETS ${name} RUNTIME DESTINATION "${NIMBRA_INSTALL_APP_DIR}")
endfunction()
