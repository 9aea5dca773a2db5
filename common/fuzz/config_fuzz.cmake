# Native libFuzzer target for config.json's reader and writer: `config_fuzz`. Included by the
# fuzz build's CMakeLists.txt (clang, native). Self-contained: compiles the plain-C++ pieces it
# needs (the reader/writer, Unicode helpers and the core failure/text helpers) with the
# sanitizers, so it does not depend on how the including project names its libraries.
# Seed corpus: common/tests/config_fixtures.
set(KORVANTA_CONFIG_FUZZ_ROOT ${CMAKE_CURRENT_LIST_DIR}/../..)
add_executable(config_fuzz
  ${KORVANTA_CONFIG_FUZZ_ROOT}/common/tests/config_fuzz.cpp
  ${KORVANTA_CONFIG_FUZZ_ROOT}/common/src/config/config_json.cpp
  ${KORVANTA_CONFIG_FUZZ_ROOT}/common/src/config/unicode_text.cpp
  ${KORVANTA_CONFIG_FUZZ_ROOT}/common/src/core/failure.cpp
  ${KORVANTA_CONFIG_FUZZ_ROOT}/common/src/core/text.cpp)
target_include_directories(config_fuzz PRIVATE ${KORVANTA_CONFIG_FUZZ_ROOT}/common/src)
target_compile_features(config_fuzz PRIVATE cxx_std_23)
target_compile_options(config_fuzz PRIVATE -g -O1 -fsanitize=fuzzer,address,undefined
                                           -fno-sanitize-recover=undefined)
target_link_options(config_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
# libstdc++ 12 offers std::expected only when __cpp_concepts reports C++20's final concepts;
# clang 16 implements what <expected> needs (P0848) but still reports 201907.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 17)
  target_compile_options(config_fuzz PRIVATE -U__cpp_concepts -D__cpp_concepts=202002L)
endif()
set(KORVANTA_CONFIG_FUZZ_CORPUS ${KORVANTA_CONFIG_FUZZ_ROOT}/common/tests/config_fixtures)
