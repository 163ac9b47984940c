# Shared settings for every Hordefall target: warnings and sanitizers are set per
# target, never directory-wide.
function(hf_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports false -Wrestrict overlaps inside std::string at -O2 and above.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(HF_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(HF_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    # GCC 12 warns of maybe-uninitialized values inside libstdc++ (std::regex, std::function)
    # once the sanitizers' checks are optimised; those warnings are known false alarms.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Shared layer libraries keep a sanitized build small: each layer's code is on disk once
# instead of once in every program and test that links it.
if(HF_SHARED_LIBRARIES)
  set(HF_LIBRARY_KIND SHARED)
else()
  set(HF_LIBRARY_KIND STATIC)
endif()

# A layer library: sources listed by the caller, headers under src/<layer>/.
function(hf_add_layer name)
  add_library(${name} ${HF_LIBRARY_KIND} ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  hf_target_defaults(${name})
endfunction()

# One test program per layer, registered with CTest under the layer's label.
function(hf_add_test_program name label)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE HF_TEST_ASSETS_DIR="${PROJECT_SOURCE_DIR}/tests/assets"
                                             HF_ASSETS_DIR="${HF_ASSETS_DIR}")
  hf_target_defaults(${name})
  gtest_discover_tests(${name} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()
