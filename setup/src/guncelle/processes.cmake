# Process inventory, component shutdown and the stop sequence.
set(_proc_src ${CMAKE_CURRENT_SOURCE_DIR})
set(_proc_tests ${CMAKE_SOURCE_DIR}/setup/tests/guncelle_proc)

add_library(korvanta_guncelle_proc STATIC
  ${_proc_src}/proc_system_win32.cpp
  ${_proc_src}/process_inventory.cpp
  ${_proc_src}/named_objects.cpp
  ${_proc_src}/process_control.cpp
  ${_proc_src}/service_control.cpp
  ${_proc_src}/component_shutdown.cpp
  ${_proc_src}/stop_sequence.cpp)
target_include_directories(korvanta_guncelle_proc PUBLIC ${CMAKE_SOURCE_DIR}/setup/src)
target_link_libraries(korvanta_guncelle_proc PUBLIC korvanta_core korvanta_setup_lib
                      korvanta_guncelle_files korvanta_crash advapi32 ntdll)

include(${_proc_tests}/tests.cmake)
