# Helpers that keep every folder's CMakeLists.txt to a few lines.

include(${CMAKE_CURRENT_LIST_DIR}/EngineLayers.cmake)

set(ENGINE_WARNINGS -Wall -Wextra)

option(ENGINE_UNITY_TESTS "Compile the test executables' files in unity batches" ON)
# Sixteen files a batch rather than eight: most of a batch's cost is the headers and template
# code its files share, which fewer, larger batches compile fewer times over.
set(ENGINE_UNITY_TEST_BATCH_SIZE 16 CACHE STRING "Test files per unity batch")
set(ENGINE_UNITY_LIBRARY_BATCH_SIZE 16 CACHE STRING "Engine library files per unity batch")
# The sanitizer trees build the engine libraries in batches too: they exist to build once
# and run the tests, and most of a library file's cost there is parsing the headers its
# neighbours parse as well. Optimised trees keep one object per file.
if(SANITIZE OR TSAN)
  option(ENGINE_UNITY_LIBRARIES "Compile the engine libraries' files in unity batches" ON)
else()
  option(ENGINE_UNITY_LIBRARIES "Compile the engine libraries' files in unity batches" OFF)
endif()
# The address-sanitizer tree links its engine libraries as shared objects: its seventy-odd
# test, fuzz-replay and tool programs then each link in a moment instead of copying the
# whole sanitized engine into every one of them.
if(SANITIZE)
  option(ENGINE_SHARED_LIBRARIES "Link the engine libraries as shared objects" ON)
else()
  option(ENGINE_SHARED_LIBRARIES "Link the engine libraries as shared objects" OFF)
endif()
# __FILE__ relative to the source tree, so log reports name files the same way on every machine.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
# A compiler cache with a base directory hands the compiler source paths relative to the
# build folder (so that checkouts in different places share its entries): map those too.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  file(RELATIVE_PATH engine_source_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  string(REGEX REPLACE "/$" "" engine_source_from_build "${engine_source_from_build}")
  add_compile_options(-ffile-prefix-map=${engine_source_from_build}/=)
  # The cache declines every file compiled with a precompiled header (the test code, and in
  # the sanitizer trees nearly all code) unless told that the header's macros and the time
  # macros may be left out of its key: the header file's own contents are in the key still.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

if(SANITIZE OR TSAN)
  # Sanitizer trees exist to run tests: light optimisation and line tables only build in
  # half the time of -O2 -g and still give sanitizer reports with lines. At -O0 a library
  # batch compiles in 60 to 85 percent of the processor time -O1 takes, but the tests then
  # run on slower engine code (the pixel, player and script tests most), and a whole run of
  # build and tests took about 6 percent more processor time than at -O1.
  # -DENGINE_SANITIZER_OPTIMIZATION=-O0 builds them unoptimised, to compare again.
  set(ENGINE_SANITIZER_OPTIMIZATION "-O1" CACHE STRING "Optimisation level of the engine libraries in the sanitizer trees")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "${ENGINE_SANITIZER_OPTIMIZATION} -g1 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "${ENGINE_SANITIZER_OPTIMIZATION} -g1 -DNDEBUG")
endif()
# lld links the large sanitizer executables several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ENGINE_HAVE_LLD)
if(ENGINE_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(SANITIZE)
  # The undefined-behaviour checks on every memory access (null, object-size, alignment,
  # pointer-overflow) together cost about a third of the engine's compile time, and only all
  # four off saves it. They stay off: the address sanitizer reports null and out-of-bounds
  # accesses; misaligned access and pointer wrap-around go unchecked in this tree.
  # The address checks call the sanitizer's run-time functions instead of being expanded in
  # place: the same checks; a library batch compiles in about two thirds of the time (the
  # whole tree in about nine tenths) and the tests run no measurably slower.
  # Conversions of out-of-range floats to integers are checked too: gcc leaves them out of
  # "undefined", and they are what broken numbers from data most often end in.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                      --param=asan-instrumentation-with-call-threshold=0
                      -fno-sanitize=null,object-size,alignment,pointer-overflow
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FUZZ=ON needs clang: configure with -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14")
  endif()
  # Undefined behaviour ends a run as a crash, as in the test trees (which replay the corpora),
  # and the same checks are left out. Indirect-call type checks are left out too: calls into
  # the scripting runtime's shim go through pointers whose types the shim declares apart, so
  # they differ in name only.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize=null,object-size,alignment,pointer-overflow,function
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The address-sanitizer tree precompiles the standard library headers that most files include,
# once for each way code compiles there (engine libraries; tools; fuzz replays), instead of
# parsing them again in every unity batch and every single-file fuzz target: a fuzz replay
# spends four fifths of its compile time parsing headers, most of them the standard
# library's. The test executables take these headers with GoogleTest's precompiled header
# (engine_test_headers). Only the standard library is precompiled, never engine headers: those
# keep their warnings, and a file that leaves out an engine include it needs still fails.
# The optimised trees build the engine, tools and fuzz targets without it, so a standard
# include that one of their files leaves out still shows there.
if(SANITIZE)
  option(ENGINE_PRECOMPILED_HEADERS "Precompile the common standard library headers" ON)
else()
  option(ENGINE_PRECOMPILED_HEADERS "Precompile the common standard library headers" OFF)
endif()
set(ENGINE_STANDARD_HEADERS
  <algorithm> <array> <atomic> <bit> <cctype> <cerrno> <climits> <clocale> <cmath> <compare>
  <concepts> <cstdarg> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <cwchar> <cwctype>
  <exception> <functional> <initializer_list> <ios> <iosfwd> <iterator> <limits> <list> <map>
  <memory> <new> <numbers> <ostream> <set> <stdexcept> <streambuf> <string> <string_view>
  <system_error> <tuple> <type_traits> <typeinfo> <unordered_map> <utility> <vector>)

# engine_standard_headers(<target> <ENGINE|TOOL|FUZZ_REPLAY>)
# Has <target> use the precompiled standard headers made with its own compile options: the
# compiler takes a precompiled header only under the options (position-independent code,
# optimisation, sanitizers, macros the headers read) it was made with. _REENTRANT is defined
# on both sides, as SDL's and GTK's compile flags define it for the targets that link them.
# Files that carry compile options of their own (instruction sets) set SKIP_PRECOMPILE_HEADERS.
function(engine_standard_headers target kind)
  if(NOT ENGINE_PRECOMPILED_HEADERS)
    return()
  endif()
  string(TOLOWER ${kind} stem)
  string(REPLACE "_" "-" stem ${stem})
  set(headers EngineStandardHeaders-${stem})
  if(NOT TARGET ${headers})
    set(source ${CMAKE_BINARY_DIR}/StandardHeaders/${stem}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Holds the precompiled standard headers; compiles to nothing.\n")
    add_library(${headers} OBJECT ${source})
    target_precompile_headers(${headers} PRIVATE ${ENGINE_STANDARD_HEADERS})
    target_compile_definitions(${headers} PRIVATE _REENTRANT)
    if(kind STREQUAL "ENGINE")
      target_compile_options(${headers} PRIVATE ${ENGINE_WARNINGS})
    else()
      engine_test_compile_options(${headers})
    endif()
    if(kind STREQUAL "FUZZ_REPLAY")
      # Executable code: -fPIE, not a library's -fPIC.
      set_target_properties(${headers} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${headers} PRIVATE -fPIE)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${headers})
  target_compile_definitions(${target} PRIVATE _REENTRANT)
  # C files take no C++ headers.
  get_target_property(sources ${target} SOURCES)
  foreach(file ${sources})
    if(file MATCHES "\\.c$")
      set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# engine_library(NAME <name> [FILES <names...>] [DEPS <libs...>] [SOURCES <extra...>])
# One static library per folder: every .cpp of the calling folder is in it. An engine library
# owns its folder, with the subfolders that hold no library of their own, so a file's folder
# tells its library and layer; where a folder would hold files of two layers, one library
# takes a subfolder. Test support may still split a folder: the first library names its
# files (FILES, without extensions), the second takes the rest. The library's layer comes
# from cmake/EngineLayers.cmake (libraries of Tools/ and Tests/ have none: they sit above the
# engine). A library without sources yet is only reserved.
#
# A library's engine classes register in one unit, "<name>Classes.cpp", which defines
# `gEngineClasses_<name>` (ENGINE_LIBRARY_CLASSES in Runtime/BaseClasses/EngineLibraryClasses.h).
# Every program that links the library is made to link that unit, and through it every
# class of the library, whether or not the program names one.
function(engine_library)
  cmake_parse_arguments(ARG "" "NAME" "FILES;DEPS;SOURCES" ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(engineFolder FALSE)
  if(folder MATCHES "^(Runtime|PlatformDependent|External)/")
    set(engineFolder TRUE)
  endif()
  if(ARG_FILES AND engineFolder)
    message(FATAL_ERROR "${folder}: library ${ARG_NAME} names its files, but an engine library owns "
                        "its whole folder: give it a subfolder of its own")
  endif()
  if(ARG_FILES)
    set(sources "")
    foreach(stem ${ARG_FILES})
      foreach(extension cpp c)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${stem}.${extension})
          list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${stem}.${extension})
        endif()
      endforeach()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY ENGINE_CLAIMED_SOURCES ${sources})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    get_property(claimed DIRECTORY PROPERTY ENGINE_CLAIMED_SOURCES)
    if(claimed)
      list(REMOVE_ITEM sources ${claimed})
    endif()
  endif()
  # Tools and test support build on the engine from outside its layers.
  if(engineFolder)
    engine_layer_member(${ARG_NAME} FOLDER ${folder})
  endif()
  list(APPEND sources ${ARG_SOURCES})
  if(NOT sources)
    return()
  endif()
  if(ENGINE_SHARED_LIBRARIES)
    add_library(${ARG_NAME} SHARED ${sources})
  else()
    add_library(${ARG_NAME} STATIC ${sources})
  endif()
  target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  if(folder MATCHES "^Tools/")
    engine_test_compile_options(${ARG_NAME})
    engine_standard_headers(${ARG_NAME} TOOL)
  else()
    target_compile_options(${ARG_NAME} PRIVATE ${ENGINE_WARNINGS})
    engine_standard_headers(${ARG_NAME} ENGINE)
  endif()
  if(ENGINE_SHARED_LIBRARIES)
    engine_shared_library_dependencies(${ARG_NAME} ${ARG_DEPS})
  else()
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
  endif()
  if(ENGINE_UNITY_LIBRARIES)
    engine_unity_batches(${ARG_NAME} SIZE ${ENGINE_UNITY_LIBRARY_BATCH_SIZE})
  endif()
  if(${CMAKE_CURRENT_SOURCE_DIR}/${ARG_NAME}Classes.cpp IN_LIST sources)
    target_link_options(${ARG_NAME} INTERFACE "LINKER:--undefined=gEngineClasses_${ARG_NAME}")
  endif()
endfunction()

# engine_shared_library_dependencies(<library> <deps...>)
# A shared library links the libraries it needs that are defined already. One defined later
# waits for engine_link_pending_dependencies(), called once every folder is in, which links
# it then, unless it needs the library back (BaseClasses and Serialize need each other):
# shared objects cannot be linked in a cycle, so there the later library is only handed on
# to the programs, and the earlier one's references to it resolve when a program loads both.
function(engine_shared_library_dependencies library)
  set_property(TARGET ${library} PROPERTY ENGINE_DEPENDENCIES ${ARGN})
  foreach(dependency ${ARGN})
    if(TARGET ${dependency})
      target_link_libraries(${library} PUBLIC ${dependency})
    else()
      set_property(GLOBAL APPEND PROPERTY ENGINE_PENDING_DEPENDENCIES "${library}>${dependency}")
    endif()
  endforeach()
endfunction()

# Whether <from> needs <to>, directly or through other engine libraries.
function(engine_library_reaches from to result)
  set(seen "")
  set(queue ${from})
  while(queue)
    list(POP_FRONT queue current)
    if(current STREQUAL to)
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_property(next TARGET ${current} PROPERTY ENGINE_DEPENDENCIES)
    list(APPEND queue ${next})
  endwhile()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

function(engine_link_pending_dependencies)
  get_property(pending GLOBAL PROPERTY ENGINE_PENDING_DEPENDENCIES)
  foreach(edge ${pending})
    string(REPLACE ">" ";" edge "${edge}")
    list(GET edge 0 library)
    list(GET edge 1 dependency)
    engine_library_reaches(${dependency} ${library} cycle)
    if(cycle)
      target_link_libraries(${library} INTERFACE ${dependency})
    else()
      target_link_libraries(${library} PUBLIC ${dependency})
    endif()
  endforeach()
endfunction()

# engine_test_compile_options(<target>)
# How test code compiles in the sanitizer trees: unoptimised, and without the address and
# undefined-behaviour instrumentation, which test bodies full of assertion macros pay for
# dearly at build time (a quarter of their compile time for the address checks alone), while
# the engine code they exercise keeps both and the programs still run under the address
# sanitizer's allocator and interceptors. Test executables that are not made by engine_test
# call it too, and so do the tools under Tools/ (the data writer and the generators the
# build runs) and the fuzz targets' replay builds, whose code costs the same.
# Test code carries no debug information there either: line tables cost about an eighth of
# its compile time. A failed assertion still names its file and line, and a sanitizer
# report names the engine's files and lines, and test functions by name.
# -DENGINE_TEST_DEBUG_INFO=-g1 gives test code line tables again.
if(SANITIZE OR TSAN)
  set(ENGINE_TEST_DEBUG_INFO "-g0" CACHE STRING "Debug information of test code and tools in the sanitizer trees")
endif()
#
# In the address-sanitizer tree clang compiles that code (cmake/TestCodeCompile.sh), where it
# takes about half of gcc's processor time at -O0; the engine, which the tests check, stays
# gcc's. -DENGINE_TEST_CXX_COMPILER= (empty) has gcc compile it too. The thread-sanitizer tree's
# test code is instrumented for gcc's run time and stays gcc's.
if(SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(ENGINE_TEST_CXX_COMPILER NAMES clang++-16
    DOC "Compiler of test code, fuzz replays and tools in the address-sanitizer tree")
  # Tests that ask the sanitizer's run time about memory include its interface headers: those
  # of gcc's run time, which the programs link.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
    OUTPUT_VARIABLE engine_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(ENGINE_TEST_SANITIZER_INCLUDE ${CMAKE_BINARY_DIR}/SanitizerInterface)
  file(MAKE_DIRECTORY ${ENGINE_TEST_SANITIZER_INCLUDE})
  file(CREATE_LINK ${engine_gcc_include}/sanitizer ${ENGINE_TEST_SANITIZER_INCLUDE}/sanitizer SYMBOLIC)
endif()
function(engine_test_compile_options target)
  target_compile_options(${target} PRIVATE ${ENGINE_WARNINGS})
  if(SANITIZE OR TSAN)
    target_compile_options(${target} PRIVATE -O0 ${ENGINE_TEST_DEBUG_INFO})
  endif()
  get_target_property(existing ${target} CXX_COMPILER_LAUNCHER)
  if(SANITIZE AND ENGINE_TEST_CXX_COMPILER AND NOT existing MATCHES "TestCodeCompile")
    set(launcher ${CMAKE_SOURCE_DIR}/cmake/TestCodeCompile.sh ${ENGINE_TEST_CXX_COMPILER} ${CMAKE_CXX_COMPILER})
    if(existing)
      list(APPEND launcher ${existing})
    endif()
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
    target_compile_options(${target} PRIVATE -idirafter ${ENGINE_TEST_SANITIZER_INCLUDE})
  endif()
  if(SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=address,undefined,float-cast-overflow)
    # Uninstrumented code does not get the compiler's __SANITIZE_ADDRESS__: tests that ask
    # the sanitizer's run time about memory look for this instead.
    target_compile_definitions(${target} PRIVATE ENGINE_ADDRESS_SANITIZER_RUNTIME=1)
  endif()
endfunction()

# engine_test_headers(<target>)
# Test executables include the precompiled GoogleTest header of Tests/TestSupport before
# their own files, compiled once for all of them rather than once for every unity batch.
# The copy is made, and used, with _REENTRANT defined: SDL's and GTK's compile flags
# define it, and the compiler refuses a copy made under other macro settings.
function(engine_test_headers target)
  if(TARGET TestHeaders)
    target_precompile_headers(${target} REUSE_FROM TestHeaders)
    target_compile_definitions(${target} PRIVATE _REENTRANT)
  endif()
endfunction()

# engine_unity_batches(<target>)
# Compiles a target's files in unity batches: most of a file's cost in the sanitizer trees
# is parsing the same GoogleTest and engine headers and generating the same template code
# as its neighbours, which a batch does once. Files of a batch that define the same name
# at namespace scope (a constant or helper in an anonymous namespace, say) cannot share a
# translation unit: cmake/UnityBatchCompile.sh then splits that batch in halves (and those
# again) until the clashing files sit apart, with a note in the build output, so such a
# batch still builds, at the cost of a failed first try and a few smaller units.
function(engine_unity_batches target)
  cmake_parse_arguments(ARG "" "SIZE" "" ${ARGN})
  if(NOT ARG_SIZE)
    set(ARG_SIZE ${ENGINE_UNITY_TEST_BATCH_SIZE})
  endif()
  # Before the launchers the target has already (a compiler cache; the test-code compiler).
  set(launcher ${CMAKE_SOURCE_DIR}/cmake/UnityBatchCompile.sh)
  get_target_property(existing ${target} CXX_COMPILER_LAUNCHER)
  if(existing)
    list(APPEND launcher ${existing})
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${ARG_SIZE}
    CXX_COMPILER_LAUNCHER "${launcher}")
  # The batch includes each file, so gcc sees a type in an anonymous namespace as coming
  # from a header and warns about every class that holds or derives from it.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# engine_test_unity_batches(<target>)
# Test files compile in unity batches (engine_unity_batches). Batching changes the order in
# which the files' cases register (the link takes the batches last first), so it suits
# executables whose suites each run in a process of their own (a suite's cases, nearly
# always in one file, keep their order) and those whose cases run in one process but set
# up and tear down all they use (engine_test's by default, and the script runtime tests).
# -DENGINE_UNITY_TESTS=OFF builds every file alone.
function(engine_test_unity_batches target)
  if(ENGINE_UNITY_TESTS)
    engine_unity_batches(${target})
  endif()
endfunction()

# What every test and fuzz replay run by CTest has in its environment (a test's own
# ENVIRONMENT comes after it and wins). Mesa's llvmpipe, which draws for the OpenGL tests,
# rasterises on one thread per processor by default: each test context starts and stops that
# many threads, each with a stack whose shadow the address sanitizer clears, and hands every
# small frame out to them. Drawing on the calling thread gives the same pixels, with about an
# eighth less processor time for the OpenGL tests and fuzz replays on an eight-processor
# machine. Tests that start a windowed player set its thread count themselves.
set(ENGINE_TEST_ENVIRONMENT "LP_NUM_THREADS=0")

# engine_test(NAME <name> DEPS <libs...> [SOURCES <files...>] [ENVIRONMENT <VAR=value...>]
#             [TIMEOUT <s>])
# One GoogleTest executable per test folder, run by CTest with the given environment added.
# Most of a sanitized test process's cost is starting and ending it (loading the engine's
# shared libraries, the sanitizer's start-up and the leak check at exit), so by default the
# executable runs all its suites in one process: one CTest test named after it, stopped
# after 300 seconds. Its suites put back the process-wide state they change (graphics
# capabilities, built-in textures and resources, devices), so they pass in any order.
# Executables whose suites run child processes under their own progress-bounded waits
# take a TIMEOUT (per suite) that only a hang reaches on a loaded machine: each of their
# suites, minutes each, runs in a process of its own, one CTest test per suite (listed
# from the executable once it is built), side by side.
function(engine_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "DEPS;SOURCES;ENVIRONMENT" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${ARG_NAME} ${sources})
  engine_test_compile_options(${ARG_NAME})
  engine_test_headers(${ARG_NAME})
  engine_test_unity_batches(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)

  set(environment "QUARN_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${ENGINE_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT})
  if(NOT ARG_TIMEOUT)
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    # An executable that runs no case (none registered, or all disabled) fails rather than
    # passing silently.
    set_tests_properties(${ARG_NAME} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      TIMEOUT 300 ENVIRONMENT "${environment}"
      FAIL_REGULAR_EXPRESSION "\\[==========\\] 0 tests from 0 test suites ran")
    return()
  endif()
  string(REPLACE ";" "|" environment "${environment}")
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_suites.cmake)
  # The suites run under the launcher every test program runs under, when the tree has one
  # (Tools/run-tests.sh's time table has each test process timed).
  string(REPLACE ";" "|" launcher "${CMAKE_CROSSCOMPILING_EMULATOR}")
  # Prefixed by the executable so suites of the same name in two folders stay apart.
  add_custom_command(TARGET ${ARG_NAME} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
            -D TEST_EXECUTABLE=$<TARGET_FILE:${ARG_NAME}>
            -D TEST_PREFIX=${ARG_NAME}.
            -D TEST_WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
            -D TEST_TIMEOUT=${ARG_TIMEOUT}
            -D TEST_ENVIRONMENT=${environment}
            -D CTEST_FILE=${ctest_file}
            -D TEST_LAUNCHER=${launcher}
            -P ${CMAKE_SOURCE_DIR}/cmake/ListTestSuites.cmake
    VERBATIM)
  # A change of the listing script lists the suites again.
  set_property(TARGET ${ARG_NAME} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/ListTestSuites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [=[${ctest_file}]=])\n"
    "  include([=[${ctest_file}]=])\n"
    "else()\n"
    "  add_test([=[${ARG_NAME}_NOT_BUILT]=] [=[${ARG_NAME}_NOT_BUILT]=])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# engine_benchmark(NAME <name> DEPS <libs...>)
# Benchmark programs of the calling folder; the `bench` target builds them all.
function(engine_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${ARG_NAME} ${sources})
  target_compile_options(${ARG_NAME} PRIVATE ${ENGINE_WARNINGS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
  if(NOT TARGET bench)
    add_custom_target(bench)
  endif()
  add_dependencies(bench ${ARG_NAME})
endfunction()

# engine_fuzzer(NAME <name> SOURCES <files...> DEPS <libs...> CORPUS <archive>)
# With FUZZ=ON a libFuzzer binary; otherwise the same target linked with a replay
# driver, run by CTest over the saved corpus and, when the target's folder has a
# "regressions" folder, over the inputs kept there because they once found a fault.
# The saved corpus is one archive, <name>_seed_corpus.zip in the target's folder
# (Tools/fuzz/corpus-archive.py writes it); the build unpacks it into the build tree
# again whenever it changes. Regressions stay plain files, one per fault.
function(engine_fuzzer)
  cmake_parse_arguments(ARG "" "NAME;CORPUS" "DEPS;SOURCES" ${ARGN})
  get_filename_component(corpus_name ${ARG_CORPUS} NAME)
  if(NOT corpus_name STREQUAL "${ARG_NAME}_seed_corpus.zip" OR NOT EXISTS ${ARG_CORPUS}
     OR IS_DIRECTORY ${ARG_CORPUS})
    message(FATAL_ERROR "${ARG_NAME}: no saved corpus ${ARG_CORPUS}; a fuzz target's corpus is the "
      "archive ${ARG_NAME}_seed_corpus.zip in its folder (Tools/pack-fuzz-corpora.sh packs a plain "
      "corpus folder into it)")
  endif()
  get_filename_component(target_folder ${ARG_CORPUS} DIRECTORY)
  if(FUZZ)
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_compile_options(${ARG_NAME} PRIVATE ${ENGINE_WARNINGS})
    target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    # One replay driver for every target, compiled once.
    if(NOT TARGET FuzzReplayCorpus)
      add_library(FuzzReplayCorpus OBJECT ${CMAKE_SOURCE_DIR}/Tools/fuzz/ReplayCorpus.cpp)
      target_compile_options(FuzzReplayCorpus PRIVATE ${ENGINE_WARNINGS})
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    # The replay compiles the target's own code as test code; the engine under it keeps
    # every check.
    engine_test_compile_options(${ARG_NAME})
    engine_standard_headers(${ARG_NAME} FUZZ_REPLAY)
    target_link_libraries(${ARG_NAME} PRIVATE FuzzReplayCorpus)
    # The archive unpacked afresh into a folder of its own, so inputs it no longer holds go.
    # The stamp lies outside the folder, which the replay reads whole.
    set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}SeedCorpus)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}SeedCorpus.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${unpacked}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${unpacked}
      COMMAND ${CMAKE_COMMAND} -E chdir ${unpacked} ${CMAKE_COMMAND} -E tar xf ${ARG_CORPUS}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${ARG_CORPUS}
      COMMENT "Unpacking the saved corpus of ${ARG_NAME}"
      VERBATIM)
    add_custom_target(${ARG_NAME}SeedCorpus DEPENDS ${stamp})
    add_dependencies(${ARG_NAME} ${ARG_NAME}SeedCorpus)
    set(replayed ${unpacked})
    if(EXISTS ${target_folder}/regressions)
      list(APPEND replayed ${target_folder}/regressions)
    endif()
    add_test(NAME ${ARG_NAME}.Replay COMMAND ${ARG_NAME} ${replayed})
    set(environment ${ENGINE_TEST_ENVIRONMENT})
    set(suppressions ${target_folder}/lsan-suppressions.txt)
    if(EXISTS ${suppressions})
      list(APPEND environment "LSAN_OPTIONS=suppressions=${suppressions}:print_suppressions=0")
    endif()
    set_tests_properties(${ARG_NAME}.Replay PROPERTIES TIMEOUT 300 ENVIRONMENT "${environment}")
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} Threads::Threads)
endfunction()

# engine_fuzz_seeds(NAME <name> SOURCES <files...> DEPS <libs...>)
# A program that writes a fuzz target's seed files, run by hand into a folder <Target>/corpus
# that Tools/pack-fuzz-corpora.sh then packs into the target's saved corpus. Ordinary
# builds leave it out; `cmake --build <tree> --target fuzz-seeds` builds every one.
function(engine_fuzz_seeds)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;SOURCES" ${ARGN})
  if(FUZZ)
    return()
  endif()
  add_executable(${ARG_NAME} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${ENGINE_WARNINGS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
  if(NOT TARGET fuzz-seeds)
    add_custom_target(fuzz-seeds)
  endif()
  add_dependencies(fuzz-seeds ${ARG_NAME})
endfunction()
