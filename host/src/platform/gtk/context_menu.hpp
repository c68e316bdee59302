#pragma once

#include <webkit2/webkit2.h>

namespace velm {

// The web view's own context menu offers only what edits text: copy, cut, paste, delete, select
// all, input methods, emoji and spelling. Going back or forward, reloading (which would drop the
// open document and its unsaved stamps without a question), opening in a new window, saving or
// downloading, and inspecting are not offered; where nothing is left, no menu opens.
void limitContextMenu(WebKitWebView* webView);

// Whether the menu keeps an item of this action.
bool isEditingAction(WebKitContextMenuAction action);

}  // namespace velm
