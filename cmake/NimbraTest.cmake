# nimbra_add_test(NAME SOURCES ... [LIBS ...] [TIMEOUT s] [ENV VAR=value ...])
# adds one Qt Test executable, linked with Qt Test and the libraries LIBS names (among them its
# support libraries of tests/support and nimbra_fakeservers, each as the test needs it), and
# registers it with CTest. Every test runs with the offscreen platform unless it sets its own.
# End-to-end tests of the real programs, which use the built-in ports on 127.0.0.1, run in a
# network of their own (tests/support/privatenamespaces.h), so they run side by side.
function(nimbra_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS} nimbra_warnings)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;${ARG_ENV}")
endfunction()
