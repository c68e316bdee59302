/*
 * Answers the local scheme's requests off the main thread. serve takes a reference on the request,
 * builds the response on a worker from the application context, and finishes the request back on
 * the main loop, where the reference is dropped.
 */
#include "platform/gtk/local_scheme.hpp"

#include <string>

#include "context/local_serving.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/scheme_response.hpp"

namespace velm {
namespace {
struct LocalScheme {
  const ApplicationContext* context;
  WorkerPool* workers;
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* scheme = static_cast<LocalScheme*>(data);
  // The reference keeps the request alive across both thread hops until it is finished.
  g_object_ref(request);
  std::string url = webkit_uri_scheme_request_get_uri(request);
  scheme->workers->post([scheme, request, url = std::move(url)] {
    auto response = std::make_shared<LocalResponse>(serveLocalRequest(*scheme->context, url));
    postToMainThread([request, response] {
      finishSchemeRequest(request, response->status, response->headers, std::move(response->body));
      g_object_unref(request);
    });
  });
}
}  // namespace

void registerLocalScheme(WebKitWebContext* webContext, const ApplicationContext& context, WorkerPool& workers) {
  // Lives as long as the web context, that is the whole run.
  auto* scheme = new LocalScheme{&context, &workers};
  const std::string name(kLocalScheme);
  // No destroy function is passed, so the LocalScheme stays; the context and worker pool it points
  // to must outlive the web context.
  webkit_web_context_register_uri_scheme(webContext, name.c_str(), serve, scheme, nullptr);
}

}  // namespace velm
