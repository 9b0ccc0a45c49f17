# korvel_art paints the tray client's glyph and the program icon; its output
# is checked in: snooze_glyph.bmp under client/resources, korvel.ico under
# shell/resources (run: korvel_art <folder>, then copy them there).
add_executable(korvel_art ${CMAKE_CURRENT_LIST_DIR}/korvel_art.cpp)
target_link_libraries(korvel_art PRIVATE Qt6::Gui)
