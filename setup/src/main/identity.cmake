# Tests of the installer's identity provisioning (device name proposal, a new name and password
# or the saved identity kept, and the startup flag, all written through config.json).
korvanta_add_gtest(identity_provisioning_test
  SOURCES ${CMAKE_SOURCE_DIR}/setup/tests/identity_provisioning_test.cpp
  LIBS korvanta_setup_main korvanta_payload)
# The tests share the config tests' throwaway-state helpers (temporary folder, scoped variables).
target_include_directories(identity_provisioning_test PRIVATE ${CMAKE_SOURCE_DIR}/common/tests)

# TEST-ONLY: the identity step of an interactive install, driven from the end-to-end scripts
# (setup/tests/tools/identity_probe.cpp). Never shipped.
add_executable(identity_probe ${CMAKE_SOURCE_DIR}/setup/tests/tools/identity_probe.cpp)
target_link_libraries(identity_probe PRIVATE korvanta_setup_main korvanta_payload)
target_link_options(identity_probe PRIVATE -municode)
