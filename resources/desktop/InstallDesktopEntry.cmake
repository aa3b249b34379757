# Run at install time (install(SCRIPT)): writes the desktop entry with the
# installed program's path in its Exec line. The path is quoted and escaped
# as desktop entries want it when it holds a reserved character.
set(program "${CMAKE_INSTALL_PREFIX}/bin/zandrel")
set(exec "${program}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  # The value is itself a string whose backslashes are escaped once more.
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
set(ZANDREL_DESKTOP_EXEC "${exec}")
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/zandrel.desktop")
configure_file("${CMAKE_CURRENT_LIST_DIR}/zandrel.desktop.in" "${entry}" @ONLY)
message(STATUS "Installing: ${entry}")
