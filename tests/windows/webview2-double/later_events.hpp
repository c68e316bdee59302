// The event arguments of the web view's later interfaces that the double raises: a download, a
// process that failed, a finished navigation and a context menu with its items.
#pragma once

#include <string>
#include <vector>

#include "double_objects.hpp"

namespace velm::webview2::testing {

// Only the Cancel and Handled flags work. Both start FALSE, and cancelled() and handled() let the
// double read back what the host's handlers left in them after the event is raised.
class DownloadArgs final : public ComObject<ICoreWebView2DownloadStartingEventArgs> {
public:
  VELM_NOT_IMPLEMENTED(get_DownloadOperation, ICoreWebView2DownloadOperation**)
  VELM_PROPERTY(Cancel, BOOL, cancel_)
  VELM_NOT_IMPLEMENTED(get_ResultFilePath, LPWSTR*)
  VELM_NOT_IMPLEMENTED(put_ResultFilePath, LPCWSTR)
  VELM_PROPERTY(Handled, BOOL, handled_)
  VELM_NOT_IMPLEMENTED(GetDeferral, ICoreWebView2Deferral**)

  bool cancelled() const { return cancel_ != FALSE; }
  bool handled() const { return handled_ != FALSE; }

private:
  BOOL cancel_ = FALSE;
  BOOL handled_ = FALSE;
};

// The kind is fixed when the args are made and is the only thing a handler can read.
class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  VELM_READ_ONLY(ProcessFailedKind, COREWEBVIEW2_PROCESS_FAILED_KIND, kind_)

private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class NavigationCompletedArgs final : public ComObject<ICoreWebView2NavigationCompletedEventArgs> {
public:
  // Every completed navigation reports success, an unknown web error status and navigation id 1,
  // whatever was navigated to.
  VELM_READ_ONLY(IsSuccess, BOOL, TRUE)
  VELM_READ_ONLY(WebErrorStatus, COREWEBVIEW2_WEB_ERROR_STATUS, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN)
  VELM_READ_ONLY(NavigationId, UINT64, 1)
};

// An item of a context menu as the runtime names it ("reload", "copy", …), with its kind.
struct MenuEntry {
  std::string name;
  // An entry given with only a name becomes a plain command item.
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
};

class MenuItem final : public ComObject<ICoreWebView2ContextMenuItem> {
public:
  MenuItem(MenuEntry entry, INT32 commandId) : entry_(std::move(entry)), commandId_(commandId) {}
  // Name and label both give the entry's name, so a host sees no separate display text.
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override { return handOut(entry_.name, value); }
  HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* value) override { return handOut(entry_.name, value); }
  VELM_READ_ONLY(CommandId, INT32, commandId_)
  VELM_NOT_IMPLEMENTED(get_ShortcutKeyDescription, LPWSTR*)
  VELM_NOT_IMPLEMENTED(get_Icon, IStream**)
  VELM_READ_ONLY(Kind, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND, entry_.kind)
  VELM_PROPERTY(IsEnabled, BOOL, enabled_)
  VELM_PROPERTY(IsChecked, BOOL, checked_)
  VELM_NOT_IMPLEMENTED(get_Children, ICoreWebView2ContextMenuItemCollection**)
  VELM_NOT_IMPLEMENTED(add_CustomItemSelected, ICoreWebView2CustomItemSelectedEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_CustomItemSelected, EventRegistrationToken)

  const std::string& name() const { return entry_.name; }

private:
  // The entry is moved in, so the item keeps its own copy of the name.
  MenuEntry entry_;
  INT32 commandId_;
  // Items start enabled and unchecked.
  BOOL enabled_ = TRUE;
  BOOL checked_ = FALSE;
};

// Insertion is refused, so the collection can only shrink from what the constructor built.
class MenuItems final : public ComObject<ICoreWebView2ContextMenuItemCollection> {
public:
  explicit MenuItems(const std::vector<MenuEntry>& entries);
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override;
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** value) override;
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override;
  HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem* value) override;

  // The names of the items left, in order.
  std::vector<std::string> names() const;

private:
  std::vector<ComRef<MenuItem>> items_;
};

class ContextMenuArgs final : public ComObject<ICoreWebView2ContextMenuRequestedEventArgs> {
public:
  // The items are built once here. Removals a handler makes through get_MenuItems change the same
  // collection that names() reads afterwards.
  explicit ContextMenuArgs(const std::vector<MenuEntry>& entries)
      : items_(ComRef<MenuItems>::adopt(new MenuItems(entries))) {}
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override;
  VELM_NOT_IMPLEMENTED(get_ContextMenuTarget, ICoreWebView2ContextMenuTarget**)
  VELM_READ_ONLY(Location, POINT, (POINT{10, 10}))
  VELM_PROPERTY(SelectedCommandId, INT32, selected_)
  VELM_PROPERTY(Handled, BOOL, handled_)
  VELM_NOT_IMPLEMENTED(GetDeferral, ICoreWebView2Deferral**)

  // Handled: the runtime shows no menu of its own.
  bool handled() const { return handled_ != FALSE; }
  // The names of the items the handlers left, so a test can see which ones they removed.
  std::vector<std::string> names() const { return items_->names(); }

private:
  ComRef<MenuItems> items_;
  // Starts at -1, which no item's command id can match, since ids start above 50000.
  INT32 selected_ = -1;
  BOOL handled_ = FALSE;
};

}  // namespace velm::webview2::testing
