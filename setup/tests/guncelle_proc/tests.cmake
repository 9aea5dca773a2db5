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

# End-to-end checks of the stop sequence on Wine machines of their own, with the stand-in
# programs (and the Restart Manager stand-in for the foreign holder).
set(_stop_e2e ${CMAKE_SOURCE_DIR}/tests/e2e)
foreach(script stop_basic stop_forced stop_outside)
  add_test(NAME ${script}
           COMMAND bash ${_stop_e2e}/${script}.sh ${KORVANTA_WINE_ROOT}
                   $<TARGET_FILE:stop_probe> ${CMAKE_BINARY_DIR}/standins)
  set_tests_properties(${script} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()
add_test(NAME stop_foreign_holder
         COMMAND bash ${_stop_e2e}/stop_foreign_holder.sh ${KORVANTA_WINE_ROOT}
                 $<TARGET_FILE:stop_probe> ${CMAKE_BINARY_DIR}/standins
                 $<TARGET_FILE:korvanta_rm_standin>)
set_tests_properties(stop_foreign_holder PROPERTIES LABELS e2e TIMEOUT 300)
