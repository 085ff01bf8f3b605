# Build helpers shared by every folder.

function(tx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter
                                           -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The window and filter classes overload a virtual Create or Transform with other signatures, as
    # MFC and the base classes do; GCC's -Wall leaves this warning out too.
    target_compile_options(${target} PRIVATE -Wno-overloaded-virtual)
  endif()
endfunction()

# tx_glob_sources(VAR patterns dir...): appends to VAR the files matching the patterns in each folder,
# relative to the calling folder. A folder that is missing stops the configure.
function(tx_glob_sources var patterns)
  set(found_all ${${var}})
  foreach(d ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${d})
    if(NOT IS_DIRECTORY ${dir})
      message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: no folder ${d}")
    endif()
    foreach(pattern ${patterns})
      file(GLOB found CONFIGURE_DEPENDS ${dir}/${pattern})
      list(APPEND found_all ${found})
    endforeach()
  endforeach()
  set(${var} ${found_all} PARENT_SCOPE)
endfunction()

# A target with no sources is a mistake of its folder list, never an empty library or test.
function(tx_require_sources name sources)
  if(NOT sources)
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: ${name} has no sources")
  endif()
endfunction()

# tx_add_subfolders(): adds every folder of the calling folder; each must have a CMakeLists.txt.
function(tx_add_subfolders)
  file(GLOB subs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT subs)
  foreach(sub ${subs})
    if(IS_DIRECTORY ${sub})
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()

# tx_library(NAME [STATIC|SHARED|MODULE] DIRS dir... LINKS lib...)
# Sources are every .cpp (and .c) in the listed folders, relative to the calling folder.
function(tx_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED;MODULE" "" "DIRS;LINKS;SOURCES" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(NOT ARG_DIRS AND NOT ARG_SOURCES)
    set(ARG_DIRS .)
  endif()
  tx_glob_sources(sources "*.cpp;*.c" ${ARG_DIRS})
  set(kind STATIC)
  # One copy of the layer per process: a module and the program that loads it share its windows,
  # queues and class table, as Windows programs share the system's.
  if(name MATCHES "^platform_" AND NOT ARG_MODULE AND NOT ARG_STATIC)
    set(ARG_SHARED TRUE)
  endif()
  if(ARG_SHARED)
    set(kind SHARED)
  elseif(ARG_MODULE)
    set(kind MODULE)
  endif()
  tx_require_sources(${name} "${sources}")
  add_library(${name} ${kind} ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  if(NOT kind STREQUAL "STATIC")
    # A library's calls to its own functions are bound when it is linked, not looked up by the
    # dynamic linker at every start; its data (the layer's inline variables and static locals)
    # still binds to one copy per process.
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  endif()
  if(NOT kind STREQUAL "STATIC" AND NOT name MATCHES "^platform_")
    # Modules keep their Windows names without "lib": KVWebCameraSource.so.
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
  tx_warnings(${name})
endfunction()

# Test code builds for a quick build: optimised for debugging, with line tables only, which is what a
# failure's backtrace needs. The code under test keeps the build type's flags. Every test target
# compiles as threaded code, as some of their libraries ask, so that all share one precompiled header.
function(tx_test_options target)
  target_compile_options(${target} PRIVATE -g1 $<$<NOT:$<CONFIG:Debug>>:-Og> -pthread)
endfunction()

# tx_test(NameTest LABEL label [DIRS dir...] [SOURCES ...] LINKS lib...)
# One ctest test per test case, each in a process of its own with a fresh temporary registry,
# home and temporary folder (tests/support/test_main.cpp). The tests given longest start first, so
# that a parallel run does not end waiting on a long test started last.
function(tx_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "DIRS;SOURCES;LINKS" ${ARGN})
  if(NOT name MATCHES "^[A-Z][A-Za-z0-9]*Test$")
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: test target ${name} is not named <Subject>Test")
  endif()
  set(sources ${ARG_SOURCES})
  if(NOT ARG_DIRS AND NOT ARG_SOURCES)
    set(ARG_DIRS .)
  endif()
  tx_glob_sources(sources "*.cpp" ${ARG_DIRS})
  tx_require_sources(${name} "${sources}")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE tx_test_main ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  tx_warnings(${name})
  tx_test_options(${name})
  target_precompile_headers(${name} REUSE_FROM tx_test_pch)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} COST ${ARG_TIMEOUT})
endfunction()
