/*
 * Builds a WebKit custom-scheme response from a status, header pairs and a byte body, then
 * finishes the request with it.
 */
#include "platform/gtk/scheme_response.hpp"

#include <libsoup/soup.h>

#include "context/text.hpp"

namespace velm {

void finishSchemeRequest(WebKitURISchemeRequest* request, int status,
                         const std::vector<std::pair<std::string, std::string>>& headers,
                         std::vector<std::uint8_t> body) {
  const auto length = static_cast<gint64>(body.size());
  // The body moves to the heap so the GBytes can point into it without a copy; the free function
  // deletes the vector once the last reference to the bytes is dropped.
  auto* held = new std::vector<std::uint8_t>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      held->data(), held->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream now holds the bytes; in the same way, the response holds the stream after the unref
  // below.
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  // The reason phrase comes from libsoup's table for this status code.
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                        soup_status_get_phrase(static_cast<guint>(status)));
  SoupMessageHeaders* fields = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    // Matched without regard to case, as header names are; the header still goes into the full set
    // as well.
    if (equalsIgnoringAsciiCase(name, "Content-Type"))
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    soup_message_headers_append(fields, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, fields);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace velm
