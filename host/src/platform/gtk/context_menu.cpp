/*
 * Trims WebKit's context menu each time it is about to open. Every item is classed as a separator,
 * an editing action or other; keptMenuEntries decides which of them stay, and the rest are removed
 * from the menu in place. limitContextMenu connects this handler to a web view's context-menu
 * signal, and isEditingAction holds the stock actions that count as editing.
 */
#include "platform/gtk/context_menu.hpp"

#include <cstddef>
#include <vector>

#include "host/menu_entries.hpp"

namespace velm {
namespace {

// Drops what is not editing, and the separators that would be left without items on a side.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
  // Items and their kinds are all gathered before anything is removed, so the menu's item list is
  // never altered while it is being walked; kinds[at] describes items[at].
  std::vector<WebKitContextMenuItem*> items;
  std::vector<MenuEntryKind> kinds;
  for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
    items.push_back(item);
    kinds.push_back(webkit_context_menu_item_is_separator(item)                        ? MenuEntryKind::separator
                    : isEditingAction(webkit_context_menu_item_get_stock_action(item)) ? MenuEntryKind::editing
                                                                                       : MenuEntryKind::other);
  }
  const std::vector<bool> kept = keptMenuEntries(kinds);
  for (std::size_t at = 0; at < items.size(); ++at)
    if (!kept[at]) webkit_context_menu_remove(menu, items[at]);

  // Returning TRUE stops the default handling, so an emptied menu is not shown at all; FALSE lets
  // WebKit show the items that are left.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;  // TRUE: no menu opens
}

}  // namespace

// Any action not listed here, custom items included, falls to default and is removed by the menu
// handler.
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

// The handler uses no user data, so nothing has to be kept alive for it beyond the web view
// itself.
void limitContextMenu(WebKitWebView* webView) {
  g_signal_connect(webView, "context-menu", G_CALLBACK(onContextMenu), nullptr);
}

}  // namespace velm
