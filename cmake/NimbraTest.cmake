# nimbra_add_test(NAME SOURCES ... [LIBS ...] [TIMEOUT s] [ENV VAR=value ...] [CASES case ...])
# adds one Qt Test executable, linked with Qt Test and the libraries LIBS names (among them its
# support libraries of tests/support and nimbra_fakeservers, each as the test needs it), and
# registers it with CTest. Every test runs with the offscreen platform unless it sets its own.
# End-to-end tests of the real programs, which use the built-in ports on 127.0.0.1, run in a
# network of their own (tests/support/privatenamespaces.h), so they run side by side.
#
# With CASES the executable is registered once per case in place of once for all: a case is a
# test function ("function") or one of its rows ("function:row"), and the entry "NAME/case" (its
# blanks and punctuation made "_") runs only that, so that ctest -j spreads a long end-to-end test over processes side by side. TIMEOUT
# is then each case's. The entry "NAME/cases" checks that the cases name every function and row
# the executable has, and nothing else, so that a function or row added later never goes unrun.
function(nimbra_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV;CASES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS} nimbra_warnings)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set(environment "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;${ARG_ENV}")
    if(NOT ARG_CASES)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
        return()
    endif()
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}.cases")
    file(WRITE "${list_file}" "")
    foreach(case IN LISTS ARG_CASES)
        file(APPEND "${list_file}" "${case}\n")
        string(REGEX REPLACE "[^A-Za-z0-9:/]+" "_" entry "${name}/${case}")
        add_test(NAME ${entry} COMMAND ${name} "${case}")
        set_tests_properties(${entry} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
    endforeach()
    add_test(NAME ${name}/cases
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DCASES=${list_file}
            -P "${PROJECT_SOURCE_DIR}/cmake/CheckTestCases.cmake")
    set_tests_properties(${name}/cases PROPERTIES TIMEOUT 120 ENVIRONMENT "${environment}")
endfunction()
