# korvel-bench-check: whole checks on a store folder (korvel-sample-store writes one).
add_executable(korvel-bench-check ${CMAKE_CURRENT_LIST_DIR}/check_bench.cpp)
target_link_libraries(korvel-bench-check PRIVATE korvel_server_core)
