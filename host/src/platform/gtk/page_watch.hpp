#pragma once

#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velm {

// Brings the page of `webView` back when its web process ends without the host asking (see
// PageRecovery): loads `startUri` afresh and tells the user in a dialog of the window that
// unsaved stamps were lost. Lives as long as the web view.
void watchPageProcess(GtkWindow* window, WebKitWebView* webView, std::string startUri);

}  // namespace velm
