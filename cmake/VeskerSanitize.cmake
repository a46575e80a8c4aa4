# VESKER_SANITIZE=ON: every target (the updater, its desktop module, the tools and the tests) is
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and each test, with every child it
# starts, runs with options that make any finding (leaks included) end the process with
# VESKER_SANITIZER_EXIT_CODE. Needs clang (CC=clang CXX=clang++).
#
# The children a test starts (the updater and its copies, the reference server, the socket
# client) inherit the test's environment and so its options. Each program carries the
# sanitizers' runtime linked in (the desktop module uses the updater's), so nothing is preloaded:
# the web engine's helper processes, which are not instrumented, run as they always do and
# ignore the options.
option(VESKER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer; findings fail the tests" OFF)

# Distinct from the exit codes the programs and the tests use themselves.
set(VESKER_SANITIZER_EXIT_CODE 86)

if(VESKER_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VESKER_SANITIZE needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizers' options as "NAME=set:VALUE" entries of a test's ENVIRONMENT_MODIFICATION.
function(vesker_sanitizer_environment out)
  set(exit_code exitcode=${VESKER_SANITIZER_EXIT_CODE})
  set(${out}
    "ASAN_OPTIONS=set:detect_leaks=1:halt_on_error=1:${exit_code}:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:strict_init_order=1"
    "UBSAN_OPTIONS=set:halt_on_error=1:print_stacktrace=1:${exit_code}"
    "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
    # GLib's slice allocator hands out pieces of larger blocks; plain malloc lets ASan see each.
    "G_SLICE=set:always-malloc"
    PARENT_SCOPE)
endfunction()

# Gives every test that gtest_discover_tests finds in the test program `target` the sanitizers'
# options, and the program VESKER_SANITIZER_EXIT_CODE. The tests are only known once ctest reads
# the discovered list, so the properties are set from a file ctest includes after that list.
function(vesker_sanitize_test_program target)
  if(NOT VESKER_SANITIZE)
    return()
  endif()
  target_compile_definitions(${target} PRIVATE VESKER_SANITIZER_EXIT_CODE=${VESKER_SANITIZER_EXIT_CODE})
  vesker_sanitizer_environment(environment)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sanitizer_environment.cmake)
  file(WRITE ${include_file}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION \"${environment}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
