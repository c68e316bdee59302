/*
 * Converts between WebView2's request and response objects and the host's plain header lists and
 * byte vectors. requestHeaders and readWholeStream take a request apart, while makeResponse builds
 * the runtime's response from a status, headers and body, with reasonPhrase supplying the status
 * text.
 */
#include "platform/windows/webview2/resource_exchange.hpp"

#include <shlwapi.h>

#include "context/text.hpp"
#include "context/wide_text.hpp"
#include "platform/windows/webview2/environment_options.hpp"
#include "platform/windows/webview2/hresult_text.hpp"

namespace velm::webview2 {

HeaderList requestHeaders(ICoreWebView2WebResourceRequest* request) {
  HeaderList headers;
  ComRef<ICoreWebView2HttpRequestHeaders> collection;
  ComRef<ICoreWebView2HttpHeadersCollectionIterator> iterator;
  if (FAILED(request->get_Headers(collection.put())) || !collection) return headers;
  if (FAILED(collection->GetIterator(iterator.put())) || !iterator) return headers;
  BOOL more = FALSE;
  // The iterator is asked first whether there is a header, so a request without headers yields an
  // empty list. Names come out in ASCII lower case and values unchanged; a failed read of one
  // header ends the walk with the headers gathered so far.
  for (iterator->get_HasCurrentHeader(&more); more; iterator->MoveNext(&more)) {
    LPWSTR name = nullptr;
    LPWSTR value = nullptr;
    if (FAILED(iterator->GetCurrentHeader(&name, &value))) break;
    headers.emplace_back(lowerCaseAscii(narrow(takeCoTaskString(name))), narrow(takeCoTaskString(value)));
  }
  return headers;
}

Result<std::vector<std::uint8_t>> readWholeStream(IStream* stream) {
  std::vector<std::uint8_t> bytes;
  if (!stream) return bytes;
  // Reads in 64 KiB chunks on the stack until S_FALSE or a read of zero bytes, keeping what that
  // last read delivered. A failure discards the partial body, and a null stream counts as an empty
  // body.
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    ULONG got = 0;
    const HRESULT result = stream->Read(chunk, sizeof chunk, &got);
    if (FAILED(result)) return Failure{"failed to read the request body: " + hresultText(result)};
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (result == S_FALSE || got == 0) return bytes;
  }
}

const wchar_t* reasonPhrase(int status) {
  // Only these four statuses have a phrase; any other, such as 404, gets an empty one.
  switch (status) {
    case 200:
      return L"OK";
    case 204:
      return L"No Content";
    case 403:
      return L"Forbidden";
    case 500:
      return L"Internal Server Error";
    default:
      return L"";
  }
}

ComRef<ICoreWebView2WebResourceResponse> makeResponse(ICoreWebView2Environment* environment, int status,
                                                      const HeaderList& headers,
                                                      const std::vector<std::uint8_t>& body) {
  ComRef<ICoreWebView2WebResourceResponse> response;
  if (!environment) return response;  // the web view it was for has gone
  // The stream holds its own copy of the bytes.
  auto content = ComRef<IStream>::adopt(SHCreateMemStream(body.data(), static_cast<UINT>(body.size())));
  if (!content) return response;
  std::string block;
  // Headers are joined as "name: value" lines separated by CRLF with none after the last, so two
  // headers give "a: 1\r\nb: 2".
  for (const auto& [name, value] : headers) {
    if (!block.empty()) block += "\r\n";
    block += name + ": " + value;
  }
  environment->CreateWebResourceResponse(content.get(), status, reasonPhrase(status), widen(block).c_str(),
                                         response.put());
  return response;
}

}  // namespace velm::webview2
