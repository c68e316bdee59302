/*
 * Turns a libsoup request path and its headers into a BridgeRequest: the decoded command, the
 * sender, every header with a lower-cased name, the invoke key and the media type.
 */
#include "platform/soup/bridge_request.hpp"

#include <string>

#include "context/text.hpp"
#include "host/bridge_answer.hpp"
#include "host/bridge_body.hpp"

namespace velm {

BridgeRequest bridgeRequestFrom(std::string_view sentPath, BridgeSender sender, SoupMessageHeaders* headers) {
  BridgeRequest request;
  // A malformed escape or an escaped NUL names no command.
  char* command = g_uri_unescape_string(std::string(sentPath).c_str(), nullptr);
  request.command = command ? command : "";
  g_free(command);
  // For example, "/plugin%3Aapp%7Cname" decodes to "/plugin:app|name" and becomes
  // "plugin:app|name".
  if (!request.command.empty() && request.command.front() == '/') request.command.erase(0, 1);
  request.sender = std::move(sender);
  // Without headers, the key, the content type and the header list stay empty.
  if (!headers) return request;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer out) {
        // The lambda captures nothing, so it converts to the plain callback that libsoup expects;
        // the request arrives through the user-data pointer.
        static_cast<BridgeRequest*>(out)->headers.emplace_back(lowerCaseAscii(name), value);
      },
      &request);
  // The header name is copied to get a NUL-terminated string; an absent header leaves the key
  // empty.
  const char* key = soup_message_headers_get_one(headers, std::string(kInvokeKeyHeader).c_str());
  request.key = key ? key : "";
  request.contentType = mediaTypeOf(soup_message_headers_get_content_type(headers, nullptr));
  return request;
}

}  // namespace velm
