/*
 * Sets up a window's web context and web view: an ephemeral context with the local and bridge
 * schemes registered, and a view with its page scripts, settings, navigation guard and the
 * window's background. createWebContext comes first, because createWebView takes its result and
 * loads the start page that startPageUri builds. The guard lets a navigation through only when
 * mayNavigateTo accepts it, that is, only on the local origin.
 */
#include "platform/gtk/web_view.hpp"

#include "context/permissions.hpp"
#include "platform/gtk/context_menu.hpp"
#include "platform/gtk/local_scheme.hpp"

namespace velm {
namespace {

gboolean guardNavigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      // Every navigation, the start page included, passes this check; an address off the local
      // origin is dropped, not opened anywhere else.
      if (mayNavigateTo(webkit_uri_request_get_uri(request))) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The program has one window; a page's request for another opens nothing.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    // FALSE leaves responses and other decision types to WebKit's default handling.
    default:
      return FALSE;
  }
}

void addDocumentStartScript(WebKitUserContentManager* content, const std::string& source) {
  // An empty source adds no script.
  if (source.empty()) return;
  // Top frame only, at document start, so each script runs before any script of the page.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

void showPageBackground(GtkWindow* window, WebKitWebView* webView, const WindowConfig& config) {
  const Color color = config.backgroundColor.value_or(kPageBackground);
  // Channels run from 0 to 255; for example 0xfa becomes 250 / 255 ≈ 0.980.
  const GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
  webkit_web_view_set_background_color(webView, &rgba);

  // The alpha in the C locale's notation, whatever the user's locale writes for a decimal point.
  char alpha[G_ASCII_DTOSTR_BUF_SIZE];
  // Three decimals with a dot in every locale; an alpha of 0xff gives "1.000".
  g_ascii_formatd(alpha, sizeof alpha, "%.3f", rgba.alpha);
  char* css = g_strdup_printf("window { background-color: rgba(%u, %u, %u, %s); }", unsigned{color.red},
                              unsigned{color.green}, unsigned{color.blue}, alpha);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  g_free(css);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);  // the style context holds it
}

// A null address is refused before isLocalPageUrl sees it.
bool mayNavigateTo(const char* uri) { return uri && isLocalPageUrl(uri); }

WebKitWebContext* createWebContext(const ApplicationContext& context, BridgeTransport& transport, WorkerPool& workers) {
  WebKitWebContext* webContext = webkit_web_context_new_ephemeral();
  // nullptr reaches the caller when WebKit cannot create the context.
  if (!webContext) return nullptr;
  // Secure and CORS-enabled, not "local": a local scheme breaks the blob-URL workers the page starts
  // (seen with WebKitGTK 2.50.6).
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(webContext);
  for (std::string_view scheme : {kLocalScheme, kBridgeScheme}) {
    const std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  webkit_web_context_set_cache_model(webContext, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  registerLocalScheme(webContext, context, workers);
  transport.registerScheme(webContext);
  return webContext;
}

WebKitWebView* createWebView(WebKitWebContext* webContext, const WindowConfig& window,
                             const std::vector<std::string>& pageScripts, BridgeTransport& transport) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The bridge's first, then the services' (the dialog service replaces alert and confirm).
  for (const auto& source : pageScripts) addDocumentStartScript(content, source);

  auto* webView = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext, "user-content-manager", content, nullptr));
  // content stays valid for attachWebView below through the web view's own reference.
  g_object_unref(content);  // the web view holds it
  if (!webView) return nullptr;
  transport.attachWebView(webView, content, window.label, window.label);

  WebKitSettings* settings = webkit_web_view_get_settings(webView);
  webkit_settings_set_enable_javascript(settings, !window.javascriptDisabled);
  // Scripts may not open windows, and guardNavigation also ignores every new-window request.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // When devtools is unset, WebKit's default is left as it is.
  if (window.devtools) webkit_settings_set_enable_developer_extras(settings, *window.devtools);
  if (window.userAgent) webkit_settings_set_user_agent(settings, window.userAgent->c_str());
  g_signal_connect(webView, "decide-policy", G_CALLBACK(guardNavigation), nullptr);
  limitContextMenu(webView);

  // Loaded last, after the settings and the guard are in place, so the first load already passes
  // guardNavigation.
  webkit_web_view_load_uri(webView, startPageUri(window).c_str());
  return webView;
}

// For example, a url of "index.html" gives kLocalOrigin followed by "/index.html"; no leading
// slash is stripped from the url.
std::string startPageUri(const WindowConfig& window) { return std::string(kLocalOrigin) + "/" + window.url; }

}  // namespace velm
