#include "platform/windows/webview2/main_web_view.hpp"

#include <commctrl.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <utility>

#include "context/fatal_stop.hpp"
#include "context/local_serving.hpp"
#include "context/wide_text.hpp"
#include "host/worker_pool.hpp"
#include "platform/windows/webview2/bridge_transport.hpp"
#include "platform/windows/webview2/com.hpp"
#include "platform/windows/webview2/context_menu.hpp"
#include "platform/windows/webview2/environment_options.hpp"
#include "platform/windows/webview2/hresult_text.hpp"
#include "platform/windows/webview2/page_watch.hpp"
#include "platform/windows/webview2/resource_exchange.hpp"
#include "platform/windows/webview2/ui_queue.hpp"
#include "platform/windows/webview2/web_origin.hpp"

#ifndef VELM_WEBVIEW2_TARGET_VERSION
#error "the build names the runtime version that the SDK's interfaces target"
#endif
#define VELM_TEXT_OF(token) #token
#define VELM_WIDE_TEXT_OF(token) L"" VELM_TEXT_OF(token)

namespace velm::webview2 {
namespace {

constexpr UINT_PTR kSizeFollower = 0x7665;

[[noreturn]] void setupFailed(HRESULT result) { fatalStop("Failed to setup app: " + hresultText(result)); }

void check(HRESULT result) {
  if (FAILED(result)) setupFailed(result);
}

// The framework's default home of the web view's data: the user's local application data, in a
// folder named for the application's identifier, never beside the executable.
std::wstring userDataFolder(const std::string& identifier) {
  PWSTR base = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base);
  if (FAILED(result)) {
    CoTaskMemFree(base);
    setupFailed(result);
  }
  std::wstring folder = std::wstring(base) + L"\\" + widen(identifier);
  CoTaskMemFree(base);
  return folder;
}

class MainWebView {
public:
  MainWebView(HWND parent, const ApplicationContext& context, const WindowConfig& window, ComposedApplication app)
      : parent_(parent),
        context_(context),
        window_(window),
        app_(std::move(app)),
        policy_(pagePolicy()),
        serving_{*context.assets, policy_, kPageOrigin} {}

  void start(EnvironmentCreator create) {
    // The web view lives in the window thread's single-threaded apartment.
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(apartment)) setupFailed(apartment);
    if (!ui_.ready()) setupFailed(HRESULT_FROM_WIN32(GetLastError()));
    create_ = create;
    createEnvironment();
  }

private:
  // The environment, then the controller and its web view, each once the one before is there.
  void createEnvironment() {
    // The bridge keeps its own scheme; pages of the local origin may send requests to it.
    CustomScheme bridge{widen(kBridgeScheme), true, true, {widen(kPageOrigin)}};
    EnvironmentSettings settings;
    settings.targetCompatibleBrowserVersion = VELM_WIDE_TEXT_OF(VELM_WEBVIEW2_TARGET_VERSION);
    if (window_.additionalBrowserArgs) settings.additionalBrowserArguments = widen(*window_.additionalBrowserArgs);
    settings.customSchemes.push_back(std::move(bridge));
    auto options = makeEnvironmentOptions(std::move(settings));
    const std::wstring dataFolder = userDataFolder(context_.config.identity.identifier);
    auto created = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [this](HRESULT result, ICoreWebView2Environment* environment) {
          if (SUCCEEDED(result) && !environment) result = E_POINTER;
          check(result);
          environment_ = ComRef<ICoreWebView2Environment>(environment);
          createController();
          return S_OK;
        });
    // No browser folder: the runtime installed on the system.
    check(create_(nullptr, dataFolder.c_str(), options.get(), created.get()));
  }

  void createController() {
    auto created = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [this](HRESULT result, ICoreWebView2Controller* controller) {
          if (SUCCEEDED(result) && !controller) result = E_POINTER;
          check(result);
          controller_ = ComRef<ICoreWebView2Controller>(controller);
          check(controller_->get_CoreWebView2(webView_.put()));
          if (!webView_) setupFailed(E_POINTER);
          setUp();
          return S_OK;
        });
    check(environment_->CreateCoreWebView2Controller(parent_, created.get()));
  }

  void setUp() {
    applySettings();
    fillWindow();
    SetWindowSubclass(parent_, followSize, kSizeFollower, reinterpret_cast<DWORD_PTR>(this));

    if (!transport_)
      transport_ = std::make_unique<BridgeTransport>(app_.dispatcher, workers_, ui_, window_.label, window_.label);
    transport_->attach(environment_, webView_);
    if (!watch_) watch_ = std::make_unique<PageWatch>(parent_, ui_, [this] { loadAgain(); });
    serveRequests();
    guardNavigation();
    watchPage();
    check(limitContextMenu(webView_.get()));
    // The bridge's script first, then the services' (the dialog service replaces alert and
    // confirm), before any script of the page runs.
    for (const auto& script : app_.pageScripts) {
      auto added =
          callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([](HRESULT result, LPCWSTR) {
            check(result);
            return S_OK;
          });
      check(webView_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), added.get()));
    }
    check(webView_->Navigate(startPage().c_str()));
  }

  std::wstring startPage() const { return widen(std::string(kPageOrigin) + "/" + window_.url); }

  // The page is brought back when its process ends (PageWatch): a page whose render process ended
  // is loaded again in the same web view; with the browser process the whole web view has gone,
  // and a new one is made as at the start.
  void watchPage() {
    EventRegistrationToken token{};
    auto failed = callback<ICoreWebView2ProcessFailedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
          COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
          if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
          if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
            dropWebView();
          } else if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
            return S_OK;  // the runtime brings back its other processes itself; the page runs on
          }
          watch_->pageEnded();
          return S_OK;
        });
    check(webView_->add_ProcessFailed(failed.get(), &token));
    auto loaded = callback<ICoreWebView2NavigationCompletedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
          BOOL success = FALSE;
          if (SUCCEEDED(args->get_IsSuccess(&success)) && success) watch_->pageLoaded();
          return S_OK;
        });
    check(webView_->add_NavigationCompleted(loaded.get(), &token));
  }

  void dropWebView() {
    if (controller_) controller_->Close();
    controller_ = nullptr;
    webView_ = nullptr;
    environment_ = nullptr;
  }

  void loadAgain() {
    // Answers still on their way belong to the page that ended.
    transport_->pageReplaced();
    if (!webView_) createEnvironment();
    else check(webView_->Navigate(startPage().c_str()));
  }

  // What the window record says of the web view; the rest stays as the runtime has it.
  void applySettings() {
    ComRef<ICoreWebView2Settings> settings;
    check(webView_->get_Settings(settings.put()));
    check(settings->put_IsZoomControlEnabled(window_.zoomHotkeysEnabled ? TRUE : FALSE));
    check(settings->put_IsScriptEnabled(window_.javascriptDisabled ? FALSE : TRUE));
    if (window_.devtools) check(settings->put_AreDevToolsEnabled(*window_.devtools ? TRUE : FALSE));
    if (window_.userAgent) {
      auto withAgent = settings.query<ICoreWebView2Settings2>();
      if (withAgent) check(withAgent->put_UserAgent(widen(*window_.userAgent).c_str()));
    }
  }

  void fillWindow() {
    if (!controller_) return;
    RECT client{};
    GetClientRect(parent_, &client);
    controller_->put_Bounds(client);
  }

  static LRESULT CALLBACK followSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR data) {
    if (message == WM_SIZE) reinterpret_cast<MainWebView*>(data)->fillWindow();
    return DefSubclassProc(window, message, wParam, lParam);
  }

  void serveRequests() {
    const std::wstring pageFilter = widen(std::string(kPageOrigin) + "/*");
    const std::wstring bridgeFilter = widen(std::string(kBridgeOrigin) + "/*");
    for (const auto& filter : {pageFilter, bridgeFilter})
      check(webView_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL));
    auto requested = callback<ICoreWebView2WebResourceRequestedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
          ComRef<ICoreWebView2WebResourceRequest> request;
          if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
          LPWSTR uri = nullptr;
          request->get_Uri(&uri);
          const std::string url = narrow(takeCoTaskString(uri));
          if (isPageUrl(url)) {
            serveLocal(args, url);
          } else if (url.substr(0, kBridgeOrigin.size()) == kBridgeOrigin &&
                     (url.size() == kBridgeOrigin.size() || url[kBridgeOrigin.size()] == '/')) {
            transport_->serveSchemeRequest(args, request.get(), url);
          }
          // Anything else gets no answer from the host.
          return S_OK;
        });
    EventRegistrationToken token{};
    check(webView_->add_WebResourceRequested(requested.get(), &token));
    auto message = callback<ICoreWebView2WebMessageReceivedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
          transport_->serveChannelMessage(args);
          return S_OK;
        });
    check(webView_->add_WebMessageReceived(message.get(), &token));
  }

  // The file is decoded on a worker while the event waits, deferred; the response is made and
  // handed over back on the window's thread.
  void serveLocal(ICoreWebView2WebResourceRequestedEventArgs* args, const std::string& url) {
    ComRef<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return;
    ComRef<ICoreWebView2WebResourceRequestedEventArgs> held(args);
    workers_.post([this, held, deferral, url] {
      auto response = std::make_shared<LocalResponse>(serveLocalRequest(serving_, url));
      ui_.post([this, held, deferral, response] {
        if (auto made = makeResponse(environment_.get(), response->status, response->headers, response->body))
          held->put_Response(made.get());
        deferral->Complete();
      });
    });
  }

  // Nothing leaves the editor: a navigation of the page or of a frame away from the local origin
  // (a link, a dropped file) is cancelled, a new window refused and a download cancelled.
  void guardNavigation() {
    EventRegistrationToken token{};
    auto navigating = callback<ICoreWebView2NavigationStartingEventHandler>(
        [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          LPWSTR uri = nullptr;
          args->get_Uri(&uri);
          if (!isPageUrl(narrow(takeCoTaskString(uri)))) args->put_Cancel(TRUE);
          return S_OK;
        });
    check(webView_->add_NavigationStarting(navigating.get(), &token));
    check(webView_->add_FrameNavigationStarting(navigating.get(), &token));
    auto newWindow = callback<ICoreWebView2NewWindowRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          // Handled without a web view of its own: no window opens.
          args->put_Handled(TRUE);
          return S_OK;
        });
    check(webView_->add_NewWindowRequested(newWindow.get(), &token));
    if (auto withDownloads = webView_.query<ICoreWebView2_4>()) {
      auto download = callback<ICoreWebView2DownloadStartingEventHandler>(
          [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            args->put_Cancel(TRUE);
            args->put_Handled(TRUE);
            return S_OK;
          });
      check(withDownloads->add_DownloadStarting(download.get(), &token));
    }
  }

  HWND parent_;
  const ApplicationContext& context_;
  WindowConfig window_;
  ComposedApplication app_;
  std::string policy_;
  ServingSettings serving_;
  WorkerPool workers_;
  UiQueue ui_;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> webView_;
  std::unique_ptr<BridgeTransport> transport_;
  std::unique_ptr<PageWatch> watch_;
  EnvironmentCreator create_ = nullptr;
};

}  // namespace

void startMainWebView(HWND parent, const ApplicationContext& context, const WindowConfig& window,
                      ComposedApplication app, EnvironmentCreator create) {
  // Lives as long as the window, that is the whole run.
  auto* webView = new MainWebView(parent, context, window, std::move(app));
  webView->start(create);
}

}  // namespace velm::webview2
