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

# tx_library(NAME [STATIC|SHARED|MODULE] DIRS dir... LINKS lib...)
# Sources are every .cpp (and .c) in the listed folders, relative to the calling folder.
function(tx_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED;MODULE" "" "DIRS;LINKS;SOURCES" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(NOT ARG_DIRS AND NOT ARG_SOURCES)
    set(ARG_DIRS .)
  endif()
  foreach(d ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND sources ${found})
  endforeach()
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
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${name} ${kind} ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  if(NOT kind STREQUAL "STATIC" AND NOT name MATCHES "^platform_")
    # Modules keep their Windows names without "lib": KVWebCameraSource.so.
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
  tx_warnings(${name})
endfunction()

# tx_test(NAME LABEL label [DIRS dir...] [SOURCES ...] LINKS lib...)
# One ctest test per test case, each in a process of its own with a fresh temporary registry,
# home and temporary folder (tests/support/test_main.cpp).
function(tx_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "DIRS;SOURCES;LINKS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(NOT ARG_DIRS AND NOT ARG_SOURCES)
    set(ARG_DIRS .)
  endif()
  foreach(d ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE tx_test_main ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  tx_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
endfunction()
