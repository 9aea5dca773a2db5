# Tests of the process inventory, component shutdown and stop sequence (included from
# setup/src/guncelle/processes.cmake).
add_library(korvanta_guncelle_proc_fake STATIC ${_proc_tests}/fake_proc_system.cpp)
target_include_directories(korvanta_guncelle_proc_fake PUBLIC ${_proc_tests})
target_link_libraries(korvanta_guncelle_proc_fake PUBLIC korvanta_guncelle_proc GTest::gtest)

korvanta_add_gtest(guncelle_proc_test
  SOURCES ${_proc_tests}/inventory_test.cpp
          ${_proc_tests}/shutdown_test.cpp
          ${_proc_tests}/stop_sequence_test.cpp
  LIBS korvanta_guncelle_proc_fake)
# Scripted machines are set up with designated initialisers that name only what matters.
target_compile_options(guncelle_proc_test PRIVATE -Wno-missing-field-initializers)

korvanta_add_gtest(guncelle_proc_win32_test
  SOURCES ${_proc_tests}/win32_test.cpp
  LIBS korvanta_guncelle_proc)

# TEST-ONLY driver for the end-to-end checks and the benchmark (never shipped).
add_executable(stop_probe ${_proc_tests}/stop_probe.cpp)
target_link_libraries(stop_probe PRIVATE korvanta_guncelle_proc)
target_link_options(stop_probe PRIVATE -municode)
