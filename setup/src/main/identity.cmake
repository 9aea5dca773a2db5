# Identity provisioning of the installer: the device name proposal, a new name and password or
# the saved identity kept, and the startup flag, all written through config.json.
add_library(korvanta_setup_identity STATIC ${CMAKE_CURRENT_LIST_DIR}/identity_provisioning.cpp)
target_link_libraries(korvanta_setup_identity PUBLIC korvanta_setup_main korvanta_config korvanta_crypto)

korvanta_add_gtest(identity_provisioning_test
  SOURCES ${CMAKE_SOURCE_DIR}/setup/tests/identity_provisioning_test.cpp
  LIBS korvanta_setup_identity)
# The tests share the config tests' throwaway-state helpers (temporary folder, scoped variables).
target_include_directories(identity_provisioning_test PRIVATE ${CMAKE_SOURCE_DIR}/common/tests)
