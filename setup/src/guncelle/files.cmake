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
target_link_libraries(korvanta_guncelle_files PUBLIC korvanta_core korvanta_setup_main rstrtmgr
                      version)

# Scripted Restart Manager and file probe for tests (never linked into the installer).
add_library(korvanta_guncelle_files_fakes STATIC ${_files_src}/lock_os_fake.cpp)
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
