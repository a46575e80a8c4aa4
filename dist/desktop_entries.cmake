# Writes the updater's two desktop entries for the updater at UPDATER (an absolute path):
#   AUTOSTART_DIR/vesker-updater.desktop    starts it in the background at login, not in menus;
#   APPLICATIONS_DIR/vesker-update.desktop  "Check for Vesker updates", in the foreground.
# An entry whose text is unchanged is left as it is. Run as a script
# (cmake -DUPDATER=… -DAUTOSTART_DIR=… -DAPPLICATIONS_DIR=… -P desktop_entries.cmake) or
# included from an install rule.
foreach(required UPDATER AUTOSTART_DIR APPLICATIONS_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "desktop_entries.cmake needs ${required}")
  endif()
endforeach()
if(UPDATER MATCHES "[\n\r]")
  message(FATAL_ERROR "a desktop entry cannot start a program whose path holds a line end: ${UPDATER}")
endif()

# The program as one quoted argument of Exec: inside the quotes a backslash, double quote,
# backtick and dollar sign are escaped; then the value's own escape doubles each backslash,
# and a percent sign, which would start a field code, is doubled.
set(exec_argument "${UPDATER}")
string(REPLACE "\\" "\\\\" exec_argument "${exec_argument}")
string(REPLACE "\"" "\\\"" exec_argument "${exec_argument}")
string(REPLACE "`" "\\`" exec_argument "${exec_argument}")
string(REPLACE "$" "\\$" exec_argument "${exec_argument}")
set(exec_argument "\"${exec_argument}\"")
string(REPLACE "\\" "\\\\" exec_argument "${exec_argument}")
string(REPLACE "%" "%%" exec_argument "${exec_argument}")
set(UPDATER_EXEC "${exec_argument}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/vesker-updater.desktop.in ${AUTOSTART_DIR}/vesker-updater.desktop @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vesker-update.desktop.in ${APPLICATIONS_DIR}/vesker-update.desktop @ONLY)
