# Sanitizer and fuzzing builds. Each switch instruments every target of the build; the presets
# asan, tsan and fuzz turn them on in their own build folders, as unity builds: they are built
# from scratch in CI, and a unity file of up to eight sources reads Qt's headers once
# (a third less compile time for the asan suite). The default build stays file by file, so
# that a file missing an include still fails there.
option(SKIVO_SANITIZE_ADDRESS "Instrument with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SKIVO_SANITIZE_THREAD "Instrument with ThreadSanitizer" OFF)
option(SKIVO_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

if(SKIVO_SANITIZE_THREAD AND (SKIVO_SANITIZE_ADDRESS OR SKIVO_FUZZ))
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer.")
endif()
if(SKIVO_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SKIVO_FUZZ needs clang's libFuzzer: configure with the fuzz preset "
        "or -DCMAKE_CXX_COMPILER=clang++.")
endif()

set(_skivo_sanitizers "")
if(SKIVO_SANITIZE_ADDRESS OR SKIVO_FUZZ)
    set(_skivo_sanitizers "address,undefined")
elseif(SKIVO_SANITIZE_THREAD)
    set(_skivo_sanitizers "thread")
endif()
if(_skivo_sanitizers)
    add_compile_options(-fsanitize=${_skivo_sanitizers} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${_skivo_sanitizers})
endif()
if(SKIVO_FUZZ)
    # The libraries get the coverage hooks; only the fuzz targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# ctest runs every test (and every program a test starts) with the sanitizers' options and
# suppressions: the file below sets them in ctest's own environment. Qt, GLib, libvips and ONNX
# Runtime are not instrumented, so ThreadSanitizer checks only Skivo's own accesses
# (ignore_noninstrumented_modules). The tests start helper processes while other threads run,
# and die_after_fork=0 lets such a child start threads before it execs.
if(_skivo_sanitizers)
    set(_supp ${CMAKE_SOURCE_DIR}/sanitizers)
    file(WRITE ${CMAKE_BINARY_DIR}/sanitizer_env.cmake
        "set(ENV{ASAN_OPTIONS} \"detect_leaks=1:detect_stack_use_after_return=1\")\n"
        "set(ENV{LSAN_OPTIONS} \"suppressions=${_supp}/lsan.supp:print_suppressions=0\")\n"
        "set(ENV{UBSAN_OPTIONS} \"halt_on_error=1:print_stacktrace=1\")\n"
        "set(ENV{TSAN_OPTIONS} \"suppressions=${_supp}/tsan.supp:"
        "ignore_noninstrumented_modules=1:die_after_fork=0:second_deadlock_stack=1\")\n")
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
        ${CMAKE_BINARY_DIR}/sanitizer_env.cmake)
endif()
