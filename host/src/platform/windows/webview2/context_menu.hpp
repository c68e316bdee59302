#pragma once

#include <string_view>

#include "platform/windows/webview2/com.hpp"

namespace velm::webview2 {

// The web view's own context menu offers only what edits text: undo and redo, cut, copy, paste,
// select all, emoji and writing direction. Going back or forward, reloading (which would drop the
// open document and its unsaved stamps without a question), opening in a new window, saving,
// printing and inspecting are not offered; where nothing is left, no menu opens. A runtime without
// the menu event (before ICoreWebView2_11) shows no menu of its own at all.
HRESULT limitContextMenu(ICoreWebView2* webView);

// Whether the menu keeps an item of this name, as the runtime names its items.
bool isEditingItem(std::wstring_view name);

}  // namespace velm::webview2
