# The server's windows and the KorvelServer program.
add_library(korvel_server_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/form_alert_server.h
  ${CMAKE_CURRENT_LIST_DIR}/form_alert_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_declare_cash.h
  ${CMAKE_CURRENT_LIST_DIR}/form_declare_cash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/popup_list_ex.h
  ${CMAKE_CURRENT_LIST_DIR}/popup_list_ex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_model.h
  ${CMAKE_CURRENT_LIST_DIR}/status_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/alert_setup_model.h
  ${CMAKE_CURRENT_LIST_DIR}/alert_setup_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/numeric_edit.h
  ${CMAKE_CURRENT_LIST_DIR}/numeric_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_page_memo.h
  ${CMAKE_CURRENT_LIST_DIR}/code_page_memo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server_program.h
  ${CMAKE_CURRENT_LIST_DIR}/server_program.cpp
)
set_target_properties(korvel_server_ui PROPERTIES AUTOMOC ON)
target_include_directories(korvel_server_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(korvel_server_ui PUBLIC korvel_server_core korvel_shell Qt6::Widgets)

add_executable(KorvelServer ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_compile_definitions(KorvelServer PRIVATE KORVEL_VERSION="${PROJECT_VERSION}")
target_link_libraries(KorvelServer PRIVATE korvel_server_ui)
