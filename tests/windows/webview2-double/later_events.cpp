/*
 * Builds the context menu's item collection from plain entries and gives the event arguments
 * access to it. Items can be read by index or removed by index but not inserted, and names()
 * reports what remains for the test.
 */
#include "later_events.hpp"

namespace velm::webview2::testing {

MenuItems::MenuItems(const std::vector<MenuEntry>& entries) {
  // Ids are pre-incremented, so the first item already gets 50001: three entries get 50001, 50002
  // and 50003.
  INT32 commandId = 50000;
  for (const auto& entry : entries) items_.push_back(ComRef<MenuItem>::adopt(new MenuItem(entry, ++commandId)));
}

HRESULT MenuItems::get_Count(UINT32* value) {
  if (!value) return E_POINTER;
  *value = static_cast<UINT32>(items_.size());
  return S_OK;
}

HRESULT MenuItems::GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** value) {
  if (!value) return E_POINTER;
  if (index >= items_.size()) return E_INVALIDARG;
  *value = items_[index].get();
  (*value)->AddRef();
  return S_OK;
}

HRESULT MenuItems::RemoveValueAtIndex(UINT32 index) {
  // An index equal to the count is out of range too. Erasing shifts later items down, so names()
  // lists what is left in order.
  if (index >= items_.size()) return E_INVALIDARG;
  items_.erase(items_.begin() + index);
  return S_OK;
}

// Only items of the runtime's own menu go back in.
HRESULT MenuItems::InsertValueAtIndex(UINT32, ICoreWebView2ContextMenuItem*) { return E_NOTIMPL; }

std::vector<std::string> MenuItems::names() const {
  std::vector<std::string> names;
  for (const auto& item : items_) names.push_back(item->name());
  return names;
}

HRESULT ContextMenuArgs::get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) {
  if (!value) return E_POINTER;
  *value = items_.get();
  (*value)->AddRef();
  return S_OK;
}

}  // namespace velm::webview2::testing
