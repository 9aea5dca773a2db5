# Lock holders (Restart Manager), lock tests, staged replacement and file versions.
set(_files_src ${CMAKE_CURRENT_SOURCE_DIR})
set(_files_tests ${CMAKE_SOURCE_DIR}/setup/tests)

add_library(korvanta_guncelle_files STATIC
  ${_files_src}/lock_os.cpp
  ${_files_src}/lock_holders.cpp
  ${_files_src}/file_lock.cpp
  ${_files_src}/staged_replace.cpp
  ${_files_src}/file_version.cpp)
target_include_directories(korvanta_guncelle_files PUBLIC ${CMAKE_SOURCE_DIR}/setup/src)
target_link_libraries(korvanta_guncelle_files PUBLIC korvanta_core korvanta_crypto korvanta_setup_lib rstrtmgr
                      version)

# Scripted Restart Manager and file probe for tests (never linked into the installer).
add_library(korvanta_guncelle_files_fakes STATIC ${_files_tests}/fakes/lock_os_fake.cpp)
target_include_directories(korvanta_guncelle_files_fakes PUBLIC ${_files_tests})
target_link_libraries(korvanta_guncelle_files_fakes PUBLIC korvanta_guncelle_files)

korvanta_add_gtest(lock_holders_test
  SOURCES ${_files_tests}/lock_holders_test.cpp
  LIBS korvanta_guncelle_files_fakes)
korvanta_add_gtest(lock_file_test
  SOURCES ${_files_tests}/lock_file_test.cpp
  LIBS korvanta_guncelle_files_fakes)
korvanta_add_gtest(staged_replace_test
  SOURCES ${_files_tests}/staged_replace_test.cpp
  LIBS korvanta_guncelle_files)
korvanta_add_gtest(file_version_test
  SOURCES ${_files_tests}/file_version_test.cpp ${_files_tests}/file_version_test.rc
  LIBS korvanta_guncelle_files)

# TEST-ONLY: the driver of these operations for the end-to-end scripts and the staging
# benchmark, and the scripted Restart Manager stand-in (tests/rm_standin). Never shipped.
add_executable(files_probe ${_files_tests}/tools/files_probe.cpp)
target_link_libraries(files_probe PRIVATE korvanta_guncelle_files)
target_link_options(files_probe PRIVATE -municode)

add_library(korvanta_rm_standin SHARED
  ${CMAKE_SOURCE_DIR}/tests/rm_standin/rstrtmgr.cpp
  ${CMAKE_SOURCE_DIR}/tests/rm_standin/rstrtmgr.def)
set_target_properties(korvanta_rm_standin PROPERTIES OUTPUT_NAME rstrtmgr PREFIX "")

add_test(NAME files_rm_standin
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/files_rm_standin.sh ${KORVANTA_WINE_ROOT}
          $<TARGET_FILE:files_probe> $<TARGET_FILE:korvanta_rm_standin>)
add_test(NAME files_reboot_replace
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/files_reboot_replace.sh ${KORVANTA_WINE_ROOT}
          $<TARGET_FILE:files_probe>)
add_test(NAME files_lock_wait
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/files_lock_wait.sh ${KORVANTA_WINE_ROOT}
          $<TARGET_FILE:files_probe>)
set_tests_properties(files_rm_standin files_reboot_replace files_lock_wait
                     PROPERTIES LABELS e2e TIMEOUT 300)
