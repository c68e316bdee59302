/*
 * Trims the web view's default context menu to the entries that keptMenuEntries keeps, judging
 * each entry by its kind: separator, editing item (by name) or other. limitContextMenu hooks
 * onContextMenu to the ContextMenuRequested event, or turns default menus off where the web view
 * lacks that event. onContextMenu reads every item's kind, removes the items not kept, and marks
 * the event handled, so that no menu opens, when nothing is left or when any read or removal
 * fails.
 */
#include "platform/windows/webview2/context_menu.hpp"

#include <vector>

#include "host/menu_entries.hpp"
#include "platform/windows/webview2/environment_options.hpp"

namespace velm::webview2 {
namespace {

// If get_Kind fails, kind keeps its command default, so the item is then judged by its name; an
// item whose name cannot be read counts as other.
MenuEntryKind kindOf(ICoreWebView2ContextMenuItem* item) {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  item->get_Kind(&kind);
  if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return MenuEntryKind::separator;
  LPWSTR name = nullptr;
  if (FAILED(item->get_Name(&name))) return MenuEntryKind::other;
  return isEditingItem(takeCoTaskString(name)) ? MenuEntryKind::editing : MenuEntryKind::other;
}

HRESULT onContextMenu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComRef<ICoreWebView2ContextMenuItemCollection> items;
  UINT32 count = 0;
  if (FAILED(args->get_MenuItems(items.put())) || !items || FAILED(items->get_Count(&count))) {
    // A menu that cannot be read is not shown: it may hold what must not be offered.
    return args->put_Handled(TRUE);
  }
  std::vector<MenuEntryKind> kinds;
  for (UINT32 at = 0; at < count; ++at) {
    ComRef<ICoreWebView2ContextMenuItem> item;
    if (FAILED(items->GetValueAtIndex(at, item.put())) || !item) return args->put_Handled(TRUE);
    kinds.push_back(kindOf(item.get()));
  }
  const std::vector<bool> kept = keptMenuEntries(kinds);
  // From the end, so that the indices before stay as they were.
  for (UINT32 at = count; at-- > 0;) {
    if (!kept[at] && FAILED(items->RemoveValueAtIndex(at))) return args->put_Handled(TRUE);
  }
  UINT32 left = 0;
  if (FAILED(items->get_Count(&left)) || left == 0) return args->put_Handled(TRUE);  // handled: no menu opens
  return S_OK;
}

}  // namespace

// The match is exact and case-sensitive, so "Copy" or "copyLink" count as other.
bool isEditingItem(std::wstring_view name) {
  for (std::wstring_view editing : {L"undo", L"redo", L"cut", L"copy", L"paste", L"pasteAndMatchStyle", L"selectAll",
                                    L"emoji", L"writingDirection"})
    if (name == editing) return true;
  return false;
}

HRESULT limitContextMenu(ICoreWebView2* webView) {
  auto withMenus = ComRef<ICoreWebView2>(webView).query<ICoreWebView2_11>();
  // Without the interface that raises ContextMenuRequested, the menu cannot be trimmed item by
  // item, so every default menu is switched off instead.
  if (!withMenus) {
    ComRef<ICoreWebView2Settings> settings;
    const HRESULT got = webView->get_Settings(settings.put());
    return FAILED(got) ? got : settings->put_AreDefaultContextMenusEnabled(FALSE);
  }
  auto requested = callback<ICoreWebView2ContextMenuRequestedEventHandler>(
      [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) { return onContextMenu(args); });
  EventRegistrationToken token{};
  return withMenus->add_ContextMenuRequested(requested.get(), &token);
}

}  // namespace velm::webview2
