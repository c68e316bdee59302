// Reading a request that WebResourceRequested hands over and making the response that answers it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "context/result.hpp"
#include "platform/windows/webview2/com.hpp"

namespace velm::webview2 {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Every header of the request, names lower-case, in the order the collection gives them.
HeaderList requestHeaders(ICoreWebView2WebResourceRequest* request);

// The whole of a stream, from where it stands; the failure names what went wrong.
Result<std::vector<std::uint8_t>> readWholeStream(IStream* stream);

// A complete response; empty when the environment refuses to make one or is gone (null).
ComRef<ICoreWebView2WebResourceResponse> makeResponse(ICoreWebView2Environment* environment, int status,
                                                      const HeaderList& headers, const std::vector<std::uint8_t>& body);

// The reason phrase sent with a status: "OK", "No Content", "Forbidden", "Internal Server Error".
const wchar_t* reasonPhrase(int status);

}  // namespace velm::webview2
