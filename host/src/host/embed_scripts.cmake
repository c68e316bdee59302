# Writes the page-side scripts into a C++ file as text, one constant per script named after its
# file (bridge_template.js gives velm::scripts::bridge_template).
set(text "// Generated from host/src/host/scripts; edit the scripts, not this file.\n#include <string_view>\nnamespace velm::scripts {\n")
string(REPLACE "|" ";" script_list "${SCRIPTS}")
foreach(script ${script_list})
  get_filename_component(stem ${script} NAME_WE)
  file(READ ${script} body)
  string(APPEND text "extern const std::string_view ${stem};\nconst std::string_view ${stem} = R\"velm_script(${body})velm_script\";\n")
endforeach()
string(APPEND text "}  // namespace velm::scripts\n")
file(WRITE ${OUTPUT} "${text}")
