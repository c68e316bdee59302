#include "platform/gtk/context_menu.hpp"

#include <vector>

namespace velm {
namespace {

// Drops what is not editing, then the separators left at either end or next to each other.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
    if (!webkit_context_menu_item_is_separator(item) &&
        !isEditingAction(webkit_context_menu_item_get_stock_action(item)))
      dropped.push_back(item);
  }
  for (auto* item : dropped) webkit_context_menu_remove(menu, item);

  dropped.clear();
  bool afterItem = false;
  WebKitContextMenuItem* pendingSeparator = nullptr;
  for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
    if (!webkit_context_menu_item_is_separator(item)) {
      afterItem = true;
      pendingSeparator = nullptr;
    } else if (!afterItem || pendingSeparator) {
      dropped.push_back(item);
    } else {
      pendingSeparator = item;
    }
  }
  if (pendingSeparator) dropped.push_back(pendingSeparator);
  for (auto* item : dropped) webkit_context_menu_remove(menu, item);

  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;  // TRUE: no menu opens
}

}  // namespace

bool isEditingAction(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
      return true;
    default:
      return false;
  }
}

void limitContextMenu(WebKitWebView* webView) {
  g_signal_connect(webView, "context-menu", G_CALLBACK(onContextMenu), nullptr);
}

}  // namespace velm
