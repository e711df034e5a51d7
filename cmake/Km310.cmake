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

# km_test(<name> SOURCES ... LIBS ... [LABELS ...])
# A GoogleTest executable, run by ctest as one test: every case of the program runs in one
# process (a sanitized process costs far more to start than most cases take to run).
# Suites that start threads carry the label "threads" and also run under ThreadSanitizer.
function(km_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  km_target(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} km_testsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set(labels ${A_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600)
endfunction()
