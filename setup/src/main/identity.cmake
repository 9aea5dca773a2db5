# Tests of the installer's identity provisioning (device name proposal, a new name and password
# or the saved identity kept, and the startup flag, all written through config.json).
korvanta_add_gtest(identity_provisioning_test
  SOURCES ${CMAKE_SOURCE_DIR}/setup/tests/identity_provisioning_test.cpp
  LIBS korvanta_setup_main korvanta_payload)
# The tests share the config tests' throwaway-state helpers (temporary folder, scoped variables).
target_include_directories(identity_provisioning_test PRIVATE ${CMAKE_SOURCE_DIR}/common/tests)
