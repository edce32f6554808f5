# nimbra_add_library(NAME SOURCES ... [PUBLIC ...] [PRIVATE ...]) builds a static library from the
# listed sources of the calling folder, whose headers its users include. PUBLIC names what the
# library's own headers need, PRIVATE what only its sources need. Each code folder is one library;
# a reader finds a class by the file named after it.
function(nimbra_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE} nimbra_warnings)
endfunction()

# nimbra_add_program(NAME SOURCES ... LIBS ...) builds a program into the application directory
# and installs it into the installed one, so every program of the application goes along.
function(nimbra_add_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} nimbra_warnings)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${NIMBRA_APP_DIR}")
    install(TARGETS ${name} RUNTIME DESTINATION "${NIMBRA_INSTALL_APP_DIR}")
endfunction()
