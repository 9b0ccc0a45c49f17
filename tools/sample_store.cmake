# korvel-sample-store: writes a sample store folder of back-office tables.
add_executable(korvel-sample-store ${CMAKE_CURRENT_LIST_DIR}/sample_store.cpp)
target_compile_options(korvel-sample-store PRIVATE -O2)
target_link_libraries(korvel-sample-store PRIVATE korvel_platform)
