# korvel_art paints the tray client's glyph and icon; its output is checked in
# under client/resources (run: korvel_art client/resources).
add_executable(korvel_art ${CMAKE_CURRENT_LIST_DIR}/korvel_art.cpp)
target_link_libraries(korvel_art PRIVATE Qt6::Gui)
