# Helpers shared by Skivo's subsystem libraries, tests and benchmarks.

# One small static library per subsystem folder: every .cpp/.h/.qrc of the folder.
function(skivo_add_library name)
    cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    add_library(${name} STATIC ${srcs})
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
    # Includes name their library's folder ("imaging/vips_wrap.h"), from src/.
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

set(SKIVO_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures CACHE INTERNAL "generated test models")

# What a test needs, as CTest labels; every test has at least one (ctest -L LABEL picks them):
#   fast     runs in its own process with no server and no display: the quick loop
#   network  starts the local HTTPS test server (127.0.0.1 only, nothing leaves the machine)
#   xvfb     drives the real program in an X server (Xvfb)
#   slow     installs the whole build tree
#   real     needs the real LaMa network, fetched once into the per-user cache; skipped with
#            the reason when it cannot be had
# and which sanitizer builds run a test besides the plain one (the presets pick them by label):
#   asan     reads outside input: images, models and their binding, archives, downloads,
#            installation, skivo-cli
#   tsan     threaded: the background runner, erasing, the model manager, downloads
set(SKIVO_TEST_LABELS fast network xvfb slow real asan tsan)

# Gives a test a home of its own, so that tests run side by side meet neither each other nor
# anything else on the machine: HOME, TMPDIR and the XDG folders point into
# build/test-homes/NAME (each test's own temporary folders go inside). CMake sets a test's
# properties only in the folder that registered it: skivo_label_test, which every test
# passes, calls this.
function(skivo_isolate_test name)
    set(home ${CMAKE_BINARY_DIR}/test-homes/${name})
    foreach(sub tmp runtime config data cache)
        file(MAKE_DIRECTORY ${home}/${sub})
    endforeach()
    # Qt refuses a runtime folder that others may enter.
    file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
        "HOME=set:${home}"
        "TMPDIR=set:${home}/tmp"
        "XDG_RUNTIME_DIR=set:${home}/runtime"
        "XDG_CONFIG_HOME=set:${home}/config"
        "XDG_DATA_HOME=set:${home}/data"
        "XDG_CACHE_HOME=set:${home}/cache")
endfunction()

# Gives a registered test its labels, refusing a test without one and unknown ones, and its
# own home (every test comes here).
function(skivo_label_test name)
    list(JOIN SKIVO_TEST_LABELS ", " known)
    if(NOT ARGN)
        message(FATAL_ERROR "test ${name} has no LABELS; give it one of: ${known}")
    endif()
    foreach(label ${ARGN})
        if(NOT label IN_LIST SKIVO_TEST_LABELS)
            message(FATAL_ERROR "test ${name}: unknown label '${label}' (known: ${known})")
        endif()
    endforeach()
    set_tests_properties(${name} PROPERTIES LABELS "${ARGN}")
    skivo_isolate_test(${name})
endfunction()

# An offscreen platform screen of WIDTH x HEIGHT, its description written to FILE, and the
# QT_QPA_PLATFORM value that puts a test on it in VAR.
function(skivo_offscreen_screen var file width height)
    file(WRITE ${file} "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": ${width}, \"height\": ${height}, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n")
    set(${var} "offscreen:configfile=${file}" PARENT_SCOPE)
endfunction()

# The tests' screen: a 1920 x 1080 desktop's (the offscreen platform's own is 800 x 600, and
# Qt 6.8 keeps a restored window inside its screen).
skivo_offscreen_screen(SKIVO_TEST_PLATFORM ${CMAKE_BINARY_DIR}/test-screens/desktop.json 1920 1080)

# A QtTest executable registered with CTest, on the offscreen platform's desktop screen, with the generated
# fixtures at $SKIVO_FIXTURES; LABELS as for skivo_label_test. Every test links the core test
# support (tests/support): its main runs in the isolated home.
function(skivo_add_test name)
    cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} skivo_test_core)
    if(TARGET skivo_fixtures)
        add_dependencies(${name} skivo_fixtures)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set(env
        "QT_QPA_PLATFORM=${SKIVO_TEST_PLATFORM}"
        "SKIVO_FIXTURES=${SKIVO_FIXTURE_DIR}"
        "SKIVO_BINARY_DIR=${CMAKE_BINARY_DIR}"
        "SKIVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        ${A_ENV})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    if(A_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
    endif()
    skivo_label_test(${name} ${A_LABELS})
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt and was not added already.
function(skivo_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    get_property(added DIRECTORY PROPERTY SUBDIRECTORIES)
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt AND NOT child IN_LIST added)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
