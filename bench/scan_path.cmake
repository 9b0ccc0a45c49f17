# The benchmarks' switch between the mapped and the read scan (scan_path.h).
add_library(korvel_bench_scan_path OBJECT ${CMAKE_CURRENT_LIST_DIR}/scan_path.cpp)
target_include_directories(korvel_bench_scan_path PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_options(korvel_bench_scan_path INTERFACE -Wl,--wrap=mmap)
