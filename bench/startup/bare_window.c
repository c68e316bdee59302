/* The platform's floor for the start-up benchmark: one GTK window with one WebKit web view, the
 * editor's web-context settings (ephemeral, document-viewer cache model, the page's scheme as a
 * secure, CORS-enabled scheme) and nothing else: no bridge, no services, no asset table.
 *
 *   velm-bench-bare-window DIR      serves the files of DIR (the built page) under velm://localhost
 *   velm-bench-bare-window --line   serves a one-line page instead
 *
 * The rendering settings are the editor's (see web_view.cpp and application_main.cpp). After the
 * page's load event it prints one JSON line with the page's start-up times (see PROBE) and keeps
 * running until it is ended. */
#include <stdio.h>
#include <string.h>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

static const char* serve_dir = NULL;

static const char one_line_page[] =
    "<!DOCTYPE html><html><body style=\"background:#fafbf2\">VELM Inkwarden</body></html>";

/* Times on the page's own clock: first contentful paint, the load event's end and the second
 * animation frame after it (a frame drawn once the page stood complete). */
static const char PROBE[] =
    "for (;;) {"
    "  const [n] = performance.getEntriesByType('navigation');"
    "  if (n && n.loadEventEnd > 0) break;"
    "  await new Promise((resolve) => setTimeout(resolve, 5));"
    "}"
    "await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));"
    "const frame = performance.now();"
    "const [n] = performance.getEntriesByType('navigation');"
    "const fcp = performance.getEntriesByName('first-contentful-paint')[0];"
    "return JSON.stringify({ origin: performance.timeOrigin, fcp: fcp ? fcp.startTime : null,"
    "  load: n.loadEventEnd, frame });";

static const char* content_type(const char* path) {
  static const struct {
    const char* suffix;
    const char* type;
  } types[] = {
      {".html", "text/html"}, {".css", "text/css"},      {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".png", "image/png"},  {".svg", "image/svg+xml"}, {".wasm", "application/wasm"},
  };
  const size_t length = strlen(path);
  for (size_t i = 0; i < sizeof types / sizeof *types; ++i) {
    const size_t n = strlen(types[i].suffix);
    if (length >= n && strcmp(path + length - n, types[i].suffix) == 0) return types[i].type;
  }
  return "application/octet-stream";
}

static void finish(WebKitURISchemeRequest* request, GBytes* body, const char* type) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(body));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!serve_dir) {
    GBytes* page = g_bytes_new_static(one_line_page, sizeof one_line_page - 1);
    finish(request, page, "text/html");
    g_bytes_unref(page);
    return;
  }
  char* file = g_build_filename(serve_dir, path && *path ? path : "/index.html", NULL);
  char* bytes = NULL;
  gsize length = 0;
  if (g_file_get_contents(file, &bytes, &length, NULL)) {
    GBytes* body = g_bytes_new_take(bytes, length);
    finish(request, body, content_type(file));
    g_bytes_unref(body);
  } else {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
  g_free(file);
}

static void probe_done(GObject* source, GAsyncResult* result, gpointer unused) {
  (void)unused;
  GError* error = NULL;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    printf("{\"error\":\"%s\"}\n", error ? error->message : "no result");
    if (error) g_error_free(error);
  } else {
    char* text = jsc_value_to_string(value);
    printf("%s\n", text);
    g_free(text);
    g_object_unref(value);
  }
  fflush(stdout);
}

static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer unused) {
  (void)unused;
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, PROBE, -1, NULL, NULL, NULL, NULL, probe_done, NULL);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DIR | --line\n", argv[0]);
    return 2;
  }
  if (strcmp(argv[1], "--line") != 0) serve_dir = argv[1];
  /* The editor's rendering settings (app_runner.cpp), kept alike by hand. */
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  g_setenv("GDK_GL", "disable", FALSE);
  gtk_init(NULL, NULL);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "velm");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velm");
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, "velm", serve, NULL, NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 900);
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "velm://localhost/index.html");
  gtk_main();
  return 0;
}
