# The six windows and the question card, in one library: they refer to one another's global
# instances, as the units of the program do.
add_library(sinov_forms STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app/Forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/student/TestFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/student/MainUnit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accounts/AuthorizationUnit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accounts/RegistrationUnit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accounts/RecordsUnit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/admin/LoginUnit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/admin/AdminUnit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/admin/AdminQuery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/admin/controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/admin/TopicTabs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/admin/QuestionTabs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/admin/OptionsTab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/admin/ReportTab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/admin/BankTab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/admin/ClassesTab.cpp
)
set_target_properties(sinov_forms PROPERTIES AUTOMOC ON)
target_include_directories(sinov_forms PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(sinov_forms PUBLIC app_framework data exam pictures report bank class_store)
# The classes tab prints login slips where this Qt has a PDF writer (src/classes).
if(TARGET slips)
  target_link_libraries(sinov_forms PUBLIC slips)
  target_compile_definitions(sinov_forms PUBLIC SINOV_SLIPS)
endif()

add_executable(sinov ${CMAKE_CURRENT_LIST_DIR}/app/main.cpp)
target_link_libraries(sinov PRIVATE sinov_forms)
if(WIN32)
  # A windowed program (no console), with the static Qt's Windows platform plugin inside.
  set_target_properties(sinov PROPERTIES WIN32_EXECUTABLE ON)
  qt_import_plugins(sinov INCLUDE Qt6::QWindowsIntegrationPlugin)
endif()
install(TARGETS sinov RUNTIME DESTINATION bin)
