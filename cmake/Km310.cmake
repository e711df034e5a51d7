# Shared build settings for the project's own targets.

set(KM310_WARNINGS -Wall -Wextra -Werror)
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

# A faster linker where the machine has one: mold, else lld, else the default.
find_program(KM310_MOLD mold)
find_program(KM310_LLD ld.lld)
if(KM310_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(KM310_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The sanitizer builds keep line tables only: reports and backtraces name file and line, and
# compiling and linking do far less work. (-DKM310_FULL_DEBUG_INFO=ON for a debugger session.)
option(KM310_FULL_DEBUG_INFO "Full debug information in the sanitizer builds" OFF)
if(KM310_SAN_FLAGS AND NOT KM310_FULL_DEBUG_INFO)
  string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
  string(REPLACE "-g" "-g1" CMAKE_C_FLAGS_DEBUG "${CMAKE_C_FLAGS_DEBUG}")
endif()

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
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# km_test(<name> SOURCES ... LIBS ... [LABELS ...] [SHARDS n])
# A GoogleTest executable. ctest runs it as <n> tests "<name>/<i>", each a process that runs its
# share of the cases (gtest's sharding); one shard is the test "<name>".
# Suites that start threads carry the label "threads" and also run under ThreadSanitizer.
function(km_test name)
  cmake_parse_arguments(A "" "SHARDS" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  km_target(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} km_testsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set(labels ${A_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  if(NOT A_SHARDS OR A_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600)
    return()
  endif()
  math(EXPR last "${A_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}/${i} COMMAND ${name})
    set_tests_properties(${name}/${i} PROPERTIES LABELS "${labels}" TIMEOUT 600
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# km_unity(<target> <on> <batch size>): compile the target's sources in batches of one unit each
# (0: all in one). Most of an object's work is the code it makes of the standard library's and
# GoogleTest's templates, and a batch makes it once. A fixture in an anonymous namespace of an
# included file is what a batch is made of, so that warning is off.
function(km_unity target on batch)
  if(NOT on)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
