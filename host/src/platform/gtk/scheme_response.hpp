#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

namespace velm {

// Finishes a custom-scheme request with a complete response. Main thread only. A
// "Content-Type" among the headers becomes the response's content type.
void finishSchemeRequest(WebKitURISchemeRequest* request, int status,
                         const std::vector<std::pair<std::string, std::string>>& headers,
                         std::vector<std::uint8_t> body);

}  // namespace velm
