/*
 * Reports the platform name as the fixed string "linux".
 */
#include "host/bridge_script.hpp"

namespace velm {

std::string_view operatingSystemName() { return "linux"; }

}  // namespace velm
