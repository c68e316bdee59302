// The bridge of the loopback test server: the host's own composition with a save dialog whose
// answer the test chooses, and no windows.
#pragma once

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "context/configuration.hpp"

namespace velm::loopback {

class LoopbackBridge;

// Builds the application from `context` for the server at `origin` ("http://127.0.0.1:PORT"), with
// a fresh key and an empty allow-list, and adds its handler for every path under "/__velm/":
//   GET  /__velm/init.js       the bridge script for this server, then the services' page scripts,
//                              in the order the host injects them (for page.addInitScript)
//   POST /__velm/ipc/<command> a bridge request, answered as the host answers it; <command> is
//                              decoded once, from the path as the client sent it
//   GET  /__velm/save-dialog   {"path", "shown", "lastOptions"}: the dialog's answer, how often it
//                              was shown and the options it was last shown with
//   POST /__velm/save-dialog   {"path": "/x.pdf"} or {"path": null}: how later dialogs answer
//                              (a cancel until set)
// A request counts as from the local page only when the browser's Origin header names the
// server's own origin; the page cannot set that header.
std::shared_ptr<LoopbackBridge> addBridge(SoupServer* server, const std::string& origin,
                                          const ApplicationContext& context);

}  // namespace velm::loopback
