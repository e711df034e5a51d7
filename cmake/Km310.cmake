# Shared build settings for the project's own targets.

# Warnings are errors only where the project checks its own code (scripts/test, CI): a user's or a
# packager's build with a newer compiler must not stop at a warning that compiler has newly learnt.
option(KM310_WERROR "Treat warnings as errors (the project's own check)" OFF)
set(KM310_WARNINGS -Wall -Wextra)
if(KM310_WERROR)
  list(APPEND KM310_WARNINGS -Werror)
endif()
# GCC 12 reports false overlaps in inlined std::string copies at -O2 and above (its bug 105651).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KM310_WARNINGS -Wno-restrict)
endif()

if(KM310_SANITIZE STREQUAL "asan")
  set(KM310_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(KM310_SANITIZE STREQUAL "tsan")
  set(KM310_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT KM310_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KM310_SANITIZE must be asan, tsan or empty")
endif()
if(KM310_SAN_FLAGS)
  add_compile_options(${KM310_SAN_FLAGS})
  add_link_options(${KM310_SAN_FLAGS})
endif()

# Clang links its sanitizer runtime into programs only; under the address sanitizer the shared
# libraries and the programs that load them use the shared runtime, found through the program's
# run path. The thread sanitizer's shared runtime is not ready when the C++ library's own start
# code runs (clang 14 faults in its __cxa_atexit): there every program links the runtime in and
# the libraries it loads use the program's.
if(KM310_SANITIZE STREQUAL "asan" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                  OUTPUT_VARIABLE KM310_CLANG_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_link_options(-shared-libsan -Wl,-rpath,${KM310_CLANG_RUNTIME_DIR})
endif()

# A faster linker where the machine has one: mold, else lld, else the default. mold (1.10) lays a
# program's or library's thread-local bss out 4 bytes below its writable segment when its code
# does not end on a page of its own; where that segment then starts on a page boundary, the
# read-only protection after relocation covers a page nothing maps and the loader refuses the file
# ("cannot apply additional memory protection after relocation"), which a few bytes more or less
# of any library bring about. With the code on pages of its own the bss lies in the segment.
find_program(KM310_MOLD mold)
find_program(KM310_LLD ld.lld)
if(KM310_MOLD)
  add_link_options(-fuse-ld=mold -Wl,-z,separate-code)
elseif(KM310_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The sanitizer builds keep line tables only: reports and backtraces name file and line, and
# compiling and linking do far less work. (-DKM310_FULL_DEBUG_INFO=ON for a debugger session;
# -DKM310_SANITIZER_DEBUG_INFO=OFF for none, as CI builds them: reports then name functions only,
# and the compiles take a quarter less time.)
option(KM310_FULL_DEBUG_INFO "Full debug information in the sanitizer builds" OFF)
option(KM310_SANITIZER_DEBUG_INFO "Debug information (line tables) in the sanitizer builds" ON)
if(KM310_SAN_FLAGS AND NOT KM310_SANITIZER_DEBUG_INFO)
  string(REGEX REPLACE "(^| )-g[0-9]?( |$)" " " CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
  string(REGEX REPLACE "(^| )-g[0-9]?( |$)" " " CMAKE_C_FLAGS_DEBUG "${CMAKE_C_FLAGS_DEBUG}")
elseif(KM310_SAN_FLAGS AND NOT KM310_FULL_DEBUG_INFO)
  string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
  string(REPLACE "-g" "-g1" CMAKE_C_FLAGS_DEBUG "${CMAKE_C_FLAGS_DEBUG}")
endif()

# The standard headers every library unit reads, precompiled once per build (clang: the sanitizer
# builds, where parsing them was up to a third of a unit's compile; GCC reads its precompiled
# headers about as slowly as it parses the text, so its builds go without). Clang takes a header
# only in units of the same code model and default visibility, so there is one for the libraries
# of default visibility and one for those that hide their names (-fvisibility=hidden). Standard
# C++ headers only: a library file still includes what it uses (-DKM310_PCH=OFF shows one that
# does not).
option(KM310_PCH "Precompile the standard headers for the libraries and tests (clang)" ON)
if(KM310_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  foreach(visibility default hidden)
    add_library(km_pch_${visibility} OBJECT ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeader.cpp)
    target_compile_options(km_pch_${visibility} PRIVATE ${KM310_WARNINGS} -Xclang -fno-pch-timestamp)
    if(visibility STREQUAL "hidden")
      target_compile_options(km_pch_${visibility} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
    endif()
    target_precompile_headers(km_pch_${visibility} PRIVATE
      <algorithm> <array> <atomic> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map>
      <memory> <mutex> <new> <optional> <string> <utility> <vector>)
  endforeach()
endif()

# km_lib_pch(<target>): the library's units use the precompiled standard headers of its
# visibility, where the build makes them. A library whose own options change how its code is
# made (an -O level, a machine option) goes without.
function(km_lib_pch target)
  if(NOT TARGET km_pch_default)
    return()
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  get_target_property(preset ${target} CXX_VISIBILITY_PRESET)
  if(options MATCHES "(^|;)-(O|m|fpi[ec]|fPI[EC]|fno-pi[ec]|fno-exceptions|fno-rtti)")
    return()
  endif()
  if(preset STREQUAL "hidden" OR "-fvisibility=hidden" IN_LIST options)
    target_precompile_headers(${target} REUSE_FROM km_pch_hidden)
  else()
    target_precompile_headers(${target} REUSE_FROM km_pch_default)
  endif()
endfunction()

# km_test_code(<target>): in the optimised builds the test programs themselves are compiled
# without optimisation: what they test is the optimised library, and their own code only drives
# it, so optimising it would cost most of the build and change nothing that is tested.
# They keep line tables where the build makes debug information.
function(km_test_code target)
  if(NOT KM310_SAN_FLAGS AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
    if(CMAKE_CXX_FLAGS_${config} MATCHES "(^| )-g")
      target_compile_options(${target} PRIVATE -O0 -g1)
    else()
      target_compile_options(${target} PRIVATE -O0)
    endif()
  endif()
endfunction()

# km_test_pch(<target>): the target's units use the test code's precompiled header (km_testpch,
# tests/CMakeLists.txt), where the build makes one.
function(km_test_pch target)
  if(NOT TARGET km_testpch)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
  target_precompile_headers(${target} REUSE_FROM km_testpch)
endfunction()

# km_target(<target>): warnings as errors on project code.
function(km_target target)
  target_compile_options(${target} PRIVATE ${KM310_WARNINGS})
endfunction()

# km_library(<name> [SHARED] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One library per top-level folder; headers live in <folder>/include.
function(km_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT A_SOURCES)
    return()  # a layer with no sources yet
  endif()
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  km_target(${name})
  km_unity(${name} ${KM310_UNITY} 32)
  # Once the folder has set the library's own options (its visibility).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL km_lib_pch [[${name}]])")
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# km_test(<name> SOURCES ... LIBS ... [LABELS ...])
# A GoogleTest executable. ctest runs it once per test source file, each time with the suites
# that file defines (a process of its own, as when every file was its program: suites that load
# modules, start processes or keep process-wide state do not meet). The last file's run also takes
# any case those filters miss (a suite whose name the scan below cannot read), so every case runs
# and no process starts only to find nothing left. A suite name may belong to one file only: two
# files defining cases of one suite would each run both files' cases. Suites that start threads
# carry the label "threads" and also run under ThreadSanitizer.
#
# KM310_BUILT_SUITES (a regular expression): the test programs the build makes with everything
# else; the others only when named. scripts/test's optimised build makes just those whose suites
# it runs there and passes the code of the rest through the compiler's front end alone.
set(KM310_BUILT_SUITES ".*" CACHE STRING "The test programs a build makes with everything else (a regular expression of their names)")
function(km_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/SanitizerOptions.cpp)
  if(NOT name MATCHES "${KM310_BUILT_SUITES}")
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  km_target(${name})
  km_test_code(${name})
  km_test_pch(${name})
  # The test programs' own code keeps the address sanitizer but not the undefined-behaviour
  # checks: those belong on the code under test (the libraries keep them), and in GoogleTest's
  # templates they doubled the time the sanitizer build takes.
  if(KM310_SANITIZE STREQUAL "asan")
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} km_testsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set(labels ${A_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  # Each test file with the suites it defines, in order.
  set(stems)
  foreach(src ${A_SOURCES})
    if(NOT src MATCHES "_test\\.cpp$")
      continue()
    endif()
    file(STRINGS ${src} lines REGEX "^(TEST|TEST_F|TEST_P)\\( *[A-Za-z0-9_]+")
    set(suites)
    foreach(line ${lines})
      string(REGEX REPLACE "^[A-Z_]+\\( *([A-Za-z0-9_]+).*" "\\1" suite "${line}")
      list(APPEND suites ${suite})
    endforeach()
    list(REMOVE_DUPLICATES suites)
    if(NOT suites)
      continue()
    endif()
    get_filename_component(stem ${src} NAME_WE)
    set(patterns)
    foreach(suite ${suites})
      if(DEFINED owner_${suite})
        message(FATAL_ERROR "${name}: suite ${suite} is defined in ${owner_${suite}} and in ${stem}; "
                            "each file's suites need names of their own (a fixture of its own: class ${suite}X : public ${suite} {};)")
      endif()
      set(owner_${suite} ${stem})
      list(APPEND patterns "${suite}.*" "*/${suite}.*")
    endforeach()
    list(JOIN patterns ":" filter_${stem})
    list(APPEND stems ${stem})
  endforeach()
  list(LENGTH stems count)
  if(count EQUAL 0)
    add_test(NAME ${name}/all COMMAND ${name})
    set_tests_properties(${name}/all PROPERTIES LABELS "${labels}" TIMEOUT 600)
    return()
  endif()
  list(POP_BACK stems last)
  foreach(stem ${stems})
    add_test(NAME ${name}/${stem} COMMAND ${name} --gtest_filter=${filter_${stem}})
    set_tests_properties(${name}/${stem} PROPERTIES LABELS "${labels}" TIMEOUT 600)
  endforeach()
  # The last file: every case the other files' filters leave.
  set(others)
  foreach(stem ${stems})
    list(APPEND others ${filter_${stem}})
  endforeach()
  list(JOIN others ":" filter)
  add_test(NAME ${name}/${last} COMMAND ${name} --gtest_filter=-${filter})
  set_tests_properties(${name}/${last} PROPERTIES LABELS "${labels}" TIMEOUT 600)
endfunction()

# The project's libraries compile thirty-two files to a unit: names a file keeps to itself (in its
# anonymous namespace) must differ from those of the other files of its folder.
option(KM310_UNITY "Compile the libraries' files in batches" ON)

# The files the fuzz build compiles with options of their own (tests/fuzz/CMakeLists.txt), which
# CMake leaves out of the batches: the simulated scanner's pixel code, without the precompiled
# headers too, and the code that compares an input's bytes.
set(KM310_FUZZ_PLAIN_SOURCES devsim/src/Renderer.cpp devsim/src/PageGenerator.cpp devsim/src/Image.cpp
    devsim/src/EdgeEmphasis.cpp devsim/src/PunchHoles.cpp devsim/src/Shading.cpp)
set(KM310_FUZZ_COMPARED_FOLDERS driver/imaging driver/commands kit/device kit/persist)
set(KM310_FUZZ_COMPARED_SOURCES platform/src/profile_document.cpp)

# KM310_FUZZ_FILES_ALONE: another build compiles those files as the fuzz build does, each on its
# own, so one that does not include what it uses fails there, not first in the fuzz build (CI's
# ThreadSanitizer build, for the cost of compiling sixty-odd files alone).
option(KM310_FUZZ_FILES_ALONE "Compile the files the fuzz build compiles outside the batches outside them too" OFF)

# km_fuzz_sources(<kind> <var>): the absolute paths of the files of a kind (PLAIN or COMPARED).
function(km_fuzz_sources kind var)
  set(files)
  foreach(file ${KM310_FUZZ_${kind}_SOURCES})
    list(APPEND files ${PROJECT_SOURCE_DIR}/${file})
  endforeach()
  if(kind STREQUAL "COMPARED")
    foreach(folder ${KM310_FUZZ_COMPARED_FOLDERS})
      file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
      list(APPEND files ${found})
    endforeach()
  endif()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# km_source_properties(<files> <property> <value>): sets a property of source files where each
# file's layer (its first folder) declares its targets; a list value is passed quoted.
function(km_source_properties files property value)
  foreach(file ${files})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
    string(REGEX REPLACE "/.*" "" layer ${relative})
    set_source_files_properties(${file} DIRECTORY ${PROJECT_SOURCE_DIR}/${layer} PROPERTIES ${property} "${value}")
  endforeach()
endfunction()

# km_unity(<target> <enabled> <batch size>): compile the target's sources in batches of one unit
# each (0: all in one). Most of an object's work is the code it makes of the standard library's and
# GoogleTest's templates, and a batch makes it once. A fixture in an anonymous namespace of an
# included file is what a batch is made of, so that warning is off. (The argument's name is no
# boolean word: `if(NOT on)` reads the constant ON, whatever the caller passed.)
function(km_unity target enabled batch)
  if(NOT enabled)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
