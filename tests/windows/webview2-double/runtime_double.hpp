// A double of the WebView2 runtime: COM objects of our own on the SDK's interfaces that the host
// uses, every other method answering E_NOTIMPL. It records what the host sets up and lets a test
// raise the web view's events. One runtime per process, used on the window's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "later_events.hpp"
#include "platform/windows/webview2/com.hpp"

namespace velm::webview2::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct SchemeSeen {
  std::string name;
  bool treatAsSecure = false;
  bool hasAuthorityComponent = false;
  std::vector<std::string> allowedOrigins;
};

// What the host has done with the runtime so far.
struct RuntimeRecord {
  bool environmentCreated = false;
  int environments = 0;  // how many the host asked for
  int webViews = 0;      // how many controllers the host was given; scripts and filters are the last one's
  std::optional<std::string> browserFolder;  // none: the host named no browser folder
  std::string userDataFolder;
  std::string targetVersion;
  std::vector<SchemeSeen> schemes;
  HWND parent = nullptr;
  RECT bounds{};
  std::vector<std::pair<std::string, int>> filters;  // uri pattern, resource context
  std::vector<std::string> scripts;                  // in the order they were added
  std::vector<std::string> navigations;              // every Navigate
  std::vector<std::string> posted;                   // every PostWebMessageAsJson
  // The settings as the host left them; unset ones keep the runtime's defaults (all true).
  bool scriptEnabled = true;
  bool zoomControlEnabled = true;
  bool devToolsEnabled = true;
  bool defaultContextMenusEnabled = true;
  bool webMessageEnabled = true;
};

struct DownloadOutcome {
  bool cancelled = false;
  bool handled = false;
};

struct MenuOutcome {
  bool handled = false;            // no menu of the runtime's own opens
  std::vector<std::string> names;  // the items left in it
};

// How the runtime's creation steps end: S_OK, or the failure they report.
struct CreationOutcome {
  HRESULT environment = S_OK;
  HRESULT controller = S_OK;
};

struct RequestToRaise {
  std::string url;
  std::string method = "GET";
  Headers headers;
  std::vector<std::uint8_t> body;
};

// How the host answered a raised request: `response` is empty when it set none.
struct RequestOutcome {
  bool deferred = false;
  bool completed = false;  // the event's deferral was completed (or none was taken)
  bool bodyRead = false;   // the host asked for the request's body
  std::optional<int> status;
  std::string reason;
  Headers headers;
  std::vector<std::uint8_t> body;
};

class Runtime {
public:
  static Runtime& instance();

  void setOutcome(CreationOutcome outcome) { outcome_ = outcome; }
  const RuntimeRecord& record() const { return record_; }

  // The loader's CreateCoreWebView2EnvironmentWithOptions: completes later, in the event loop.
  HRESULT createEnvironment(PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created);

  // The web view's events, raised as the runtime would. Each needs the web view to exist.
  bool hasWebView() const;
  // `done` runs once the host has answered: at once, or when it completes the deferral it took.
  void raiseRequest(const RequestToRaise& request, std::function<void(const RequestOutcome&)> done);
  void raiseMessage(const std::string& source, const std::string& text);
  bool raiseNavigation(const std::string& uri, bool frame);  // true: the host cancelled it
  bool raiseNewWindow(const std::string& uri);               // true: handled with no window of its own
  void setSource(const std::string& uri);                    // where the page now is
  // A process of the web view ends; with the browser process the web view goes too.
  void raiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  DownloadOutcome raiseDownload();
  MenuOutcome raiseContextMenu(const std::vector<MenuEntry>& entries);
  // Runs on every PostWebMessageAsJson.
  void onPosted(std::function<void(const std::string&)> posted) { onPosted_ = std::move(posted); }

  // For the objects of the double.
  RuntimeRecord& mutableRecord() { return record_; }
  const CreationOutcome& outcome() const { return outcome_; }
  void posted(const std::string& json);

private:
  Runtime() = default;

  RuntimeRecord record_;
  CreationOutcome outcome_;
  std::function<void(const std::string&)> onPosted_;
};

// Runs `task` on the window's thread once the loop is back: the runtime's completions come later.
void runLater(std::function<void()> task);

}  // namespace velm::webview2::testing
