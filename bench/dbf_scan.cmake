# Scanning a million-record payment table under the check's payment selection.
if(TARGET benchmark::benchmark)
  add_executable(korvel-bench-dbf-scan ${CMAKE_CURRENT_LIST_DIR}/bench_dbf_scan.cpp)
  target_link_libraries(korvel-bench-dbf-scan PRIVATE korvel_platform benchmark::benchmark SQLite::SQLite3)
endif()
