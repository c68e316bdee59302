/*
 * Stands in for the WebView2 runtime inside a test process. Runtime::createEnvironment records
 * what the host passed and later, in the event loop, hands back an Environment whose controller
 * creation builds the single WebView. The host's handlers and settings on that WebView write into
 * the Runtime's record. The test then calls Runtime's raise methods, which forward to the current
 * WebView. Each of them builds an event-argument object, invokes the handlers and reads back what
 * they set, such as a cancel flag or a response. Completions go through runLater, so they arrive
 * in the event loop as the real runtime's do.
 */
#include "runtime_double.hpp"

#include <shlwapi.h>

#include <map>
#include <memory>

#include "context/text.hpp"
#include "context/wide_text.hpp"
#include "double_objects.hpp"
#include "later_events.hpp"
#include "platform/windows/webview2/environment_options.hpp"
#include "platform/windows/webview2/ui_queue.hpp"

namespace velm::webview2::testing {
namespace {

// Headers in order, names compared without regard to letter case, as HTTP has them.
class HeaderIterator final : public ComObject<ICoreWebView2HttpHeadersCollectionIterator> {
public:
  // Keeps its own copy of the headers, so the position is unaffected by later changes to the
  // collection it came from.
  explicit HeaderIterator(Headers headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    // Past the end there is no current header, so the call returns E_INVALIDARG instead of reading
    // out of range.
    if (at_ >= headers_.size()) return E_INVALIDARG;
    // The result of handing out the name is dropped; only the value's HRESULT is returned.
    handOut(headers_[at_].first, name);
    return handOut(headers_[at_].second, value);
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    *has = at_ < headers_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* hasNext) override {
    // The position never goes past the end, so further calls keep reporting no next header. With
    // two headers: 0 to 1 gives TRUE, 1 to 2 gives FALSE, and later calls stay at 2 with FALSE.
    if (at_ < headers_.size()) ++at_;
    *hasNext = at_ < headers_.size();
    return S_OK;
  }

private:
  Headers headers_;
  std::size_t at_ = 0;
};

// A linear scan that returns the first match, so with a repeated name the earliest value wins. For
// example, "Content-Type" finds a stored "content-type".
std::optional<std::string> findHeader(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringAsciiCase(key, name)) return value;
  return std::nullopt;
}

class RequestHeaders final : public ComObject<ICoreWebView2HttpRequestHeaders> {
public:
  explicit RequestHeaders(Headers headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    auto found = findHeader(headers_, narrow(name));
    // A missing header gives ERROR_NOT_FOUND as an HRESULT and leaves value unset.
    if (!found) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return handOut(*found, value);
  }
  VELM_NOT_IMPLEMENTED(GetHeaders, LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**)
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    *value = findHeader(headers_, narrow(name)).has_value();
    return S_OK;
  }
  VELM_NOT_IMPLEMENTED(SetHeader, LPCWSTR, LPCWSTR)
  VELM_NOT_IMPLEMENTED(RemoveHeader, LPCWSTR)
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) override {
    *value = new HeaderIterator(headers_);
    return S_OK;
  }

private:
  Headers headers_;
};

// The headers are public so Response can fill them from the parsed block. AppendHeader adds at the
// end and keeps duplicates, so GetHeader still returns the first value of a repeated name.
class ResponseHeaders final : public ComObject<ICoreWebView2HttpResponseHeaders> {
public:
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    headers.emplace_back(narrow(name), narrow(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    *value = findHeader(headers, narrow(name)).has_value();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    auto found = findHeader(headers, narrow(name));
    if (!found) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return handOut(*found, value);
  }
  VELM_NOT_IMPLEMENTED(GetHeaders, LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**)
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) override {
    *value = new HeaderIterator(headers);
    return S_OK;
  }

  Headers headers;
};

class Response final : public ComObject<ICoreWebView2WebResourceResponse> {
public:
  // The header collection is always made here, so get_Headers has an object to hand out even when
  // the header block was empty.
  Response(ComRef<IStream> content, int status, std::string reason, Headers headers)
      : content_(std::move(content)), status_(status), reason_(std::move(reason)) {
    headers_ = ComRef<ResponseHeaders>::adopt(new ResponseHeaders());
    headers_->headers = std::move(headers);
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    *content = content_.get();
    // A response may have no content: a null stream comes back as null with S_OK.
    if (*content) (*content)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    content_ = ComRef<IStream>(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
    *headers = headers_.get();
    (*headers)->AddRef();
    return S_OK;
  }
  VELM_PROPERTY(StatusCode, int, status_)
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return handOut(reason_, reason); }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    reason_ = narrow(reason);
    return S_OK;
  }

private:
  ComRef<IStream> content_;
  int status_;
  std::string reason_;
  ComRef<ResponseHeaders> headers_;
};

// Parses the header block that CreateWebResourceResponse takes: "Name: value" lines.
Headers parseHeaderBlock(const std::string& block) {
  Headers headers;
  // Lines are split on CRLF, and empty lines and lines without a colon are skipped. For example,
  // "Content-Type: text/html\r\nbad\r\n" gives one header, Content-Type with the value
  // "text/html".
  for (std::string_view line : splitOn(block, "\r\n")) {
    if (line.empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // Only spaces right after the colon are stripped, not tabs or trailing spaces. The name is
    // kept as written, including any spaces before the colon.
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return headers;
}

class Request final : public ComObject<ICoreWebView2WebResourceRequest> {
public:
  // Keeps its own copy of the raised request, and builds the headers object from that request's
  // headers.
  explicit Request(const RequestToRaise& raised)
      : raised_(raised), headers_(ComRef<RequestHeaders>::adopt(new RequestHeaders(raised.headers))) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return handOut(raised_.url, uri); }
  VELM_NOT_IMPLEMENTED(put_Uri, LPCWSTR)
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return handOut(raised_.method, method); }
  VELM_NOT_IMPLEMENTED(put_Method, LPCWSTR)
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    // Records that the host asked for the body even when there is none, so a test can tell whether
    // it was read. Each call makes a new stream over the bytes, starting at the beginning.
    bodyRead_ = true;
    // A request without a body has no stream, as the runtime hands over a GET.
    *content =
        raised_.body.empty() ? nullptr : SHCreateMemStream(raised_.body.data(), static_cast<UINT>(raised_.body.size()));
    return S_OK;
  }
  VELM_NOT_IMPLEMENTED(put_Content, IStream*)
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    *headers = headers_.get();
    (*headers)->AddRef();
    return S_OK;
  }

  bool bodyRead() const { return bodyRead_; }

private:
  RequestToRaise raised_;
  ComRef<RequestHeaders> headers_;
  bool bodyRead_ = false;
};

class Deferral final : public ComObject<ICoreWebView2Deferral> {
public:
  explicit Deferral(std::function<void()> completed) : completed_(std::move(completed)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!completed_) return E_UNEXPECTED;
    // The callback is moved out before it runs. A second Complete, even one made from inside the
    // callback, finds it empty and returns E_UNEXPECTED instead of running it again.
    auto completed = std::move(completed_);
    completed_ = nullptr;
    completed();
    return S_OK;
  }

private:
  std::function<void()> completed_;
};

// Turns whatever response the handlers set into the outcome the test sees. A null response still
// counts as completed, with no status, headers or body. Otherwise the status, reason, headers in
// order and the whole content are copied out.
RequestOutcome outcomeOf(ICoreWebView2WebResourceResponse* response, bool deferred) {
  RequestOutcome outcome;
  outcome.deferred = deferred;
  outcome.completed = true;
  if (!response) return outcome;
  int status = 0;
  response->get_StatusCode(&status);
  outcome.status = status;
  LPWSTR reason = nullptr;
  response->get_ReasonPhrase(&reason);
  outcome.reason = taken(reason);
  ComRef<ICoreWebView2HttpResponseHeaders> headers;
  response->get_Headers(headers.put());
  ComRef<ICoreWebView2HttpHeadersCollectionIterator> iterator;
  headers->GetIterator(iterator.put());
  BOOL more = FALSE;
  // HasCurrentHeader is asked before the first read, so an empty header list adds no entries.
  for (iterator->get_HasCurrentHeader(&more); more; iterator->MoveNext(&more)) {
    LPWSTR name = nullptr;
    LPWSTR value = nullptr;
    iterator->GetCurrentHeader(&name, &value);
    outcome.headers.emplace_back(taken(name), taken(value));
  }
  ComRef<IStream> content;
  response->get_Content(content.put());
  if (content) {
    LARGE_INTEGER start{};
    // The stream is rewound first, since a host that wrote into it may have left the position at
    // the end. Reads then go in 64 KiB chunks until one gives zero bytes or fails.
    content->Seek(start, STREAM_SEEK_SET, nullptr);
    std::uint8_t chunk[64 * 1024];
    ULONG got = 0;
    while (SUCCEEDED(content->Read(chunk, sizeof chunk, &got)) && got > 0)
      outcome.body.insert(outcome.body.end(), chunk, chunk + got);
  }
  return outcome;
}

class ResourceRequestedArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
public:
  // The outcome reaches done at most once: either right after the handlers return, or when the
  // deferral is completed. If a deferral is taken and never completed, done is never called.
  ResourceRequestedArgs(const RequestToRaise& raised, std::function<void(const RequestOutcome&)> done)
      : request_(ComRef<Request>::adopt(new Request(raised))), done_(std::move(done)) {}

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = request_.get();
    (*request)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    *response = response_.get();
    if (*response) (*response)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = ComRef<ICoreWebView2WebResourceResponse>(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    // One deferral per event; asking a second time gives E_UNEXPECTED.
    if (deferred_) return E_UNEXPECTED;
    deferred_ = true;
    // The deferral's callback holds a reference to these args, so finish can still run after
    // raiseRequest has returned.
    ComRef<ResourceRequestedArgs> self(this);
    *deferral = new Deferral([self] { self->finish(); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
    return S_OK;
  }

  // After the handler returned: answered now unless it took the deferral.
  void handlerReturned() {
    if (!deferred_) finish();
  }

private:
  void finish() {
    // An empty done_ means the outcome has already been sent.
    if (!done_) return;
    auto done = std::move(done_);
    done_ = nullptr;
    // The deferred flag tells the test whether the answer came through a deferral. The response is
    // read only now, so one set after taking the deferral still counts.
    RequestOutcome outcome = outcomeOf(response_.get(), deferred_);
    outcome.bodyRead = request_->bodyRead();
    done(outcome);
  }

  ComRef<Request> request_;
  ComRef<ICoreWebView2WebResourceResponse> response_;
  std::function<void(const RequestOutcome&)> done_;
  bool deferred_ = false;
};

class MessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
public:
  MessageArgs(std::string source, std::string text) : source_(std::move(source)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return handOut(source_, value); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    // The page posted a string: its JSON form is a JSON string.
    std::string json = "\"";
    // Only quotes and backslashes are escaped. For example, the text say "hi" becomes "say
    // \"hi\"".
    for (char c : text_) {
      if (c == '"' || c == '\\') json += '\\';
      json += c;
    }
    return handOut(json + "\"", value);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override { return handOut(text_, value); }

private:
  std::string source_;
  std::string text_;
};

class NavigationArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
public:
  explicit NavigationArgs(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return handOut(uri_, uri); }
  // Navigations are always reported as user-initiated and never as redirected.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  VELM_NOT_IMPLEMENTED(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)
  VELM_PROPERTY(Cancel, BOOL, cancel_)
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = 1;
    return S_OK;
  }

  bool cancelled() const { return cancel_ != FALSE; }

private:
  std::string uri_;
  BOOL cancel_ = FALSE;
};

class NewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
public:
  explicit NewWindowArgs(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return handOut(uri_, uri); }
  // A window put here makes refused() false, even when Handled is set.
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    newWindow_ = ComRef<ICoreWebView2>(window);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
    *window = newWindow_.get();
    if (*window) (*window)->AddRef();
    return S_OK;
  }
  VELM_PROPERTY(Handled, BOOL, handled_)
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  VELM_NOT_IMPLEMENTED(GetDeferral, ICoreWebView2Deferral**)
  VELM_NOT_IMPLEMENTED(get_WindowFeatures, ICoreWebView2WindowFeatures**)

  // Refused: handled, and no web view of the host's own to show it in.
  bool refused() const { return handled_ && !newWindow_; }

private:
  std::string uri_;
  ComRef<ICoreWebView2> newWindow_;
  BOOL handled_ = FALSE;
};

// Holds no state of its own. Each flag reads and writes the Runtime's record, so a test sees the
// settings the host chose.
class Settings final : public ComObject<ICoreWebView2Settings> {
public:
#define VELM_FLAG(name, member)                                  \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {   \
    *value = Runtime::instance().record().member;                \
    return S_OK;                                                 \
  }                                                              \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {    \
    Runtime::instance().mutableRecord().member = value != FALSE; \
    return S_OK;                                                 \
  }
  VELM_FLAG(IsScriptEnabled, scriptEnabled)
  VELM_FLAG(IsWebMessageEnabled, webMessageEnabled)
  VELM_NOT_IMPLEMENTED(get_AreDefaultScriptDialogsEnabled, BOOL*)
  VELM_NOT_IMPLEMENTED(put_AreDefaultScriptDialogsEnabled, BOOL)
  VELM_NOT_IMPLEMENTED(get_IsStatusBarEnabled, BOOL*)
  VELM_NOT_IMPLEMENTED(put_IsStatusBarEnabled, BOOL)
  VELM_FLAG(AreDevToolsEnabled, devToolsEnabled)
  VELM_FLAG(AreDefaultContextMenusEnabled, defaultContextMenusEnabled)
  VELM_NOT_IMPLEMENTED(get_AreHostObjectsAllowed, BOOL*)
  VELM_NOT_IMPLEMENTED(put_AreHostObjectsAllowed, BOOL)
  VELM_FLAG(IsZoomControlEnabled, zoomControlEnabled)
  VELM_NOT_IMPLEMENTED(get_IsBuiltInErrorPageEnabled, BOOL*)
  VELM_NOT_IMPLEMENTED(put_IsBuiltInErrorPageEnabled, BOOL)
#undef VELM_FLAG
};

// Keeps an event's handlers by token.
template <class Handler>
class HandlerList {
public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    // Tokens count up from 1 and are never reused, so removing one never drops a later handler.
    // Removing an unknown token changes nothing and still returns S_OK.
    token->value = ++last_;
    handlers_.emplace(token->value, ComRef<Handler>(handler));
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    handlers_.erase(token.value);
    return S_OK;
  }
  template <class... Args>
  void raise(Args... args) {
    // A copy: a handler may add or remove handlers.
    auto handlers = handlers_;
    // Handlers run in registration order, because the map is keyed by the rising token.
    for (auto& [token, handler] : handlers) handler->Invoke(args...);
  }

private:
  std::map<std::int64_t, ComRef<Handler>> handlers_;
  std::int64_t last_ = 0;
};

// The double's one web view. Runtime reaches it through theWebView(), and each raise method below
// builds the args, calls that event's handlers and returns what they chose.
class WebView final : public ComObject<ICoreWebView2_11> {
public:
  WebView() : settings_(ComRef<Settings>::adopt(new Settings())) {}

  // Every interface of the chain up to ICoreWebView2_11 is this one object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // A query for ICoreWebView2_3, say, gets the same pointer as one for ICoreWebView2_11. Any
    // other interface goes to the base class's QueryInterface.
    for (const IID* known : {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4,
                             &IID_ICoreWebView2_5, &IID_ICoreWebView2_6, &IID_ICoreWebView2_7, &IID_ICoreWebView2_8,
                             &IID_ICoreWebView2_9, &IID_ICoreWebView2_10}) {
      if (IsEqualIID(iid, *known)) {
        *out = static_cast<ICoreWebView2_11*>(this);
        AddRef();
        return S_OK;
      }
    }
    return ComObject::QueryInterface(iid, out);
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    *settings = settings_.get();
    (*settings)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return handOut(source_, uri); }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (!uri) return E_INVALIDARG;
    // Every call is recorded, including one that a handler then cancels.
    Runtime::instance().mutableRecord().navigations.push_back(narrow(uri));
    // Where the page then is, had its navigation not been cancelled: the guard sees it first.
    const std::string target = narrow(uri);
    // A cancelled navigation leaves the source as it was and raises no completion.
    if (!raiseNavigation(target, false)) {
      source_ = target;
      // The page loads later, in the event loop, as the runtime's would.
      ComRef<WebView> self(this);
      runLater([self] { self->raiseNavigationCompleted(); });
    }
    return S_OK;
  }
  VELM_NOT_IMPLEMENTED(NavigateToString, LPCWSTR)
  VELM_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigationStarting_)
  VELM_NOT_IMPLEMENTED(add_ContentLoading, ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_ContentLoading, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(add_SourceChanged, ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_SourceChanged, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_HistoryChanged, EventRegistrationToken)
  VELM_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, navigationCompleted_)
  VELM_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler, frameNavigationStarting_)
  VELM_NOT_IMPLEMENTED(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*,
                       EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_FrameNavigationCompleted, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(add_ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_ScriptDialogOpening, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_PermissionRequested, EventRegistrationToken)
  VELM_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, processFailed_)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (!script) return E_INVALIDARG;
    auto& scripts = Runtime::instance().mutableRecord().scripts;
    scripts.push_back(narrow(script));
    // A script's id is its 1-based position in the record, so the third script added gets id "3".
    // The record is cleared when a controller is made, so the numbering starts over for each web
    // view.
    const std::wstring id = std::to_wstring(scripts.size());
    ComRef<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> held(handler);
    // The handler is optional. When given, it is called later in the event loop, never within this
    // call.
    if (held) runLater([held, id] { held->Invoke(S_OK, id.c_str()); });
    return S_OK;
  }
  VELM_NOT_IMPLEMENTED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  VELM_NOT_IMPLEMENTED(ExecuteScript, LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*)
  VELM_NOT_IMPLEMENTED(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                       ICoreWebView2CapturePreviewCompletedHandler*)
  VELM_NOT_IMPLEMENTED(Reload)
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    if (!json) return E_INVALIDARG;
    // Messages the host posts go to the Runtime, which records them and passes them to its
    // listener.
    Runtime::instance().posted(narrow(json));
    return S_OK;
  }
  VELM_NOT_IMPLEMENTED(PostWebMessageAsString, LPCWSTR)
  VELM_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, webMessageReceived_)
  VELM_NOT_IMPLEMENTED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
                       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
  VELM_NOT_IMPLEMENTED(get_BrowserProcessId, UINT32*)
  VELM_NOT_IMPLEMENTED(get_CanGoBack, BOOL*)
  VELM_NOT_IMPLEMENTED(get_CanGoForward, BOOL*)
  VELM_NOT_IMPLEMENTED(GoBack)
  VELM_NOT_IMPLEMENTED(GoForward)
  VELM_NOT_IMPLEMENTED(GetDevToolsProtocolEventReceiver, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**)
  VELM_NOT_IMPLEMENTED(Stop)
  VELM_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, newWindowRequested_)
  VELM_NOT_IMPLEMENTED(add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler*,
                       EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_DocumentTitleChanged, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(get_DocumentTitle, LPWSTR*)
  VELM_NOT_IMPLEMENTED(AddHostObjectToScript, LPCWSTR, VARIANT*)
  VELM_NOT_IMPLEMENTED(RemoveHostObjectFromScript, LPCWSTR)
  VELM_NOT_IMPLEMENTED(OpenDevToolsWindow)
  VELM_NOT_IMPLEMENTED(add_ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                       EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_ContainsFullScreenElementChanged, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(get_ContainsFullScreenElement, BOOL*)
  VELM_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, webResourceRequested_)
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR uri,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    if (!uri) return E_INVALIDARG;
    // The context is stored as a number; filtered() compares only the URI pattern.
    Runtime::instance().mutableRecord().filters.emplace_back(narrow(uri), static_cast<int>(context));
    return S_OK;
  }
  VELM_NOT_IMPLEMENTED(RemoveWebResourceRequestedFilter, const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT)
  VELM_NOT_IMPLEMENTED(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler*,
                       EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_WindowCloseRequested, EventRegistrationToken)

  // The later interfaces: only the download and context-menu events are the double's.
  VELM_NOT_IMPLEMENTED(add_WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler*,
                       EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_WebResourceResponseReceived, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(NavigateWithWebResourceRequest, ICoreWebView2WebResourceRequest*)
  VELM_NOT_IMPLEMENTED(add_DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_DOMContentLoaded, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(get_CookieManager, ICoreWebView2CookieManager**)
  VELM_NOT_IMPLEMENTED(get_Environment, ICoreWebView2Environment**)
  VELM_NOT_IMPLEMENTED(TrySuspend, ICoreWebView2TrySuspendCompletedHandler*)
  VELM_NOT_IMPLEMENTED(Resume)
  VELM_NOT_IMPLEMENTED(get_IsSuspended, BOOL*)
  VELM_NOT_IMPLEMENTED(SetVirtualHostNameToFolderMapping, LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND)
  VELM_NOT_IMPLEMENTED(ClearVirtualHostNameToFolderMapping, LPCWSTR)
  VELM_NOT_IMPLEMENTED(add_FrameCreated, ICoreWebView2FrameCreatedEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_FrameCreated, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(add_ClientCertificateRequested, ICoreWebView2ClientCertificateRequestedEventHandler*,
                       EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_ClientCertificateRequested, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(OpenTaskManagerWindow)
  VELM_NOT_IMPLEMENTED(PrintToPdf, LPCWSTR, ICoreWebView2PrintSettings*, ICoreWebView2PrintToPdfCompletedHandler*)
  VELM_NOT_IMPLEMENTED(add_IsMutedChanged, ICoreWebView2IsMutedChangedEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_IsMutedChanged, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(get_IsMuted, BOOL*)
  VELM_NOT_IMPLEMENTED(put_IsMuted, BOOL)
  VELM_NOT_IMPLEMENTED(add_IsDocumentPlayingAudioChanged, ICoreWebView2IsDocumentPlayingAudioChangedEventHandler*,
                       EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_IsDocumentPlayingAudioChanged, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(get_IsDocumentPlayingAudio, BOOL*)
  VELM_NOT_IMPLEMENTED(add_IsDefaultDownloadDialogOpenChanged,
                       ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_IsDefaultDownloadDialogOpenChanged, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(get_IsDefaultDownloadDialogOpen, BOOL*)
  VELM_NOT_IMPLEMENTED(OpenDefaultDownloadDialog)
  VELM_NOT_IMPLEMENTED(CloseDefaultDownloadDialog)
  VELM_NOT_IMPLEMENTED(get_DefaultDownloadDialogCornerAlignment, COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*)
  VELM_NOT_IMPLEMENTED(put_DefaultDownloadDialogCornerAlignment, COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT)
  VELM_NOT_IMPLEMENTED(get_DefaultDownloadDialogMargin, POINT*)
  VELM_NOT_IMPLEMENTED(put_DefaultDownloadDialogMargin, POINT)
  VELM_NOT_IMPLEMENTED(add_BasicAuthenticationRequested, ICoreWebView2BasicAuthenticationRequestedEventHandler*,
                       EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_BasicAuthenticationRequested, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(CallDevToolsProtocolMethodForSession, LPCWSTR, LPCWSTR, LPCWSTR,
                       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
  VELM_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, downloadStarting_)
  VELM_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler, contextMenuRequested_)

  // The runtime raises WebResourceRequested only for requests that a filter names.
  bool filtered(const std::string& url) const {
    for (const auto& [pattern, context] : Runtime::instance().record().filters) {
      if (pattern.size() && pattern.back() == '*'
              ? url.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0
              : url == pattern)
        return true;
    }
    return false;
  }

  void raiseRequest(const RequestToRaise& raised, std::function<void(const RequestOutcome&)> done) {
    if (!filtered(raised.url)) {
      // A request that no filter names is answered at once, with an outcome built here, and no
      // handler sees it.
      done(RequestOutcome{false, true, false, std::nullopt, {}, {}, {}});
      return;
    }
    auto args = ComRef<ResourceRequestedArgs>::adopt(new ResourceRequestedArgs(raised, std::move(done)));
    webResourceRequested_.raise(static_cast<ICoreWebView2*>(this),
                                static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args.get()));
    // Must come after the handlers have run. If none of them took the deferral, the outcome is
    // sent now.
    args->handlerReturned();
  }
  void raiseMessage(const std::string& source, const std::string& text) {
    auto args = ComRef<MessageArgs>::adopt(new MessageArgs(source, text));
    webMessageReceived_.raise(static_cast<ICoreWebView2*>(this),
                              static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args.get()));
  }
  // Returns true when any handler set Cancel. The frame flag picks which handler list is raised.
  bool raiseNavigation(const std::string& uri, bool frame) {
    auto args = ComRef<NavigationArgs>::adopt(new NavigationArgs(uri));
    (frame ? frameNavigationStarting_ : navigationStarting_)
        .raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NavigationStartingEventArgs*>(args.get()));
    return args->cancelled();
  }
  bool raiseNewWindow(const std::string& uri) {
    auto args = ComRef<NewWindowArgs>::adopt(new NewWindowArgs(uri));
    newWindowRequested_.raise(static_cast<ICoreWebView2*>(this),
                              static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args.get()));
    // True only when a handler set Handled without giving a window of its own.
    return args->refused();
  }
  void setSource(const std::string& uri) { source_ = uri; }
  // Navigate reaches this through runLater, so handlers see the completion only after Navigate has
  // returned.
  void raiseNavigationCompleted() {
    auto args = ComRef<NavigationCompletedArgs>::adopt(new NavigationCompletedArgs());
    navigationCompleted_.raise(static_cast<ICoreWebView2*>(this),
                               static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args.get()));
  }
  void raiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    auto args = ComRef<ProcessFailedArgs>::adopt(new ProcessFailedArgs(kind));
    processFailed_.raise(static_cast<ICoreWebView2*>(this),
                         static_cast<ICoreWebView2ProcessFailedEventArgs*>(args.get()));
  }
  DownloadOutcome raiseDownload() {
    auto args = ComRef<DownloadArgs>::adopt(new DownloadArgs());
    downloadStarting_.raise(static_cast<ICoreWebView2*>(this),
                            static_cast<ICoreWebView2DownloadStartingEventArgs*>(args.get()));
    return {args->cancelled(), args->handled()};
  }
  MenuOutcome raiseContextMenu(const std::vector<MenuEntry>& entries) {
    auto args = ComRef<ContextMenuArgs>::adopt(new ContextMenuArgs(entries));
    contextMenuRequested_.raise(static_cast<ICoreWebView2*>(this),
                                static_cast<ICoreWebView2ContextMenuRequestedEventArgs*>(args.get()));
    return {args->handled(), args->names()};
  }

private:
  ComRef<Settings> settings_;
  // A new web view starts at about:blank. Navigate changes it only when the navigation is not
  // cancelled; setSource changes it directly.
  std::string source_ = "about:blank";
  HandlerList<ICoreWebView2NavigationStartingEventHandler> navigationStarting_;
  HandlerList<ICoreWebView2NavigationStartingEventHandler> frameNavigationStarting_;
  HandlerList<ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested_;
  HandlerList<ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested_;
  HandlerList<ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived_;
  HandlerList<ICoreWebView2NavigationCompletedEventHandler> navigationCompleted_;
  HandlerList<ICoreWebView2ProcessFailedEventHandler> processFailed_;
  HandlerList<ICoreWebView2DownloadStartingEventHandler> downloadStarting_;
  HandlerList<ICoreWebView2ContextMenuRequestedEventHandler> contextMenuRequested_;
};

// The current web view. It is replaced each time a controller is made and emptied when the browser
// process exits. Runtime's forwarding methods use it directly, and hasWebView reports whether one
// exists.
ComRef<WebView>& theWebView() {
  static ComRef<WebView> webView;
  return webView;
}

class Controller final : public ComObject<ICoreWebView2Controller> {
public:
  // Visibility is kept per controller, while bounds and the parent window live in the Runtime's
  // record, where a test reads them back.
  explicit Controller(ComRef<WebView> webView) : webView_(std::move(webView)) {}
  VELM_PROPERTY(IsVisible, BOOL, visible_)
  VELM_PROPERTY(Bounds, RECT, Runtime::instance().mutableRecord().bounds)
  VELM_NOT_IMPLEMENTED(get_ZoomFactor, double*)
  VELM_NOT_IMPLEMENTED(put_ZoomFactor, double)
  VELM_NOT_IMPLEMENTED(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_ZoomFactorChanged, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(SetBoundsAndZoomFactor, RECT, double)
  VELM_NOT_IMPLEMENTED(MoveFocus, COREWEBVIEW2_MOVE_FOCUS_REASON)
  VELM_NOT_IMPLEMENTED(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_MoveFocusRequested, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(add_GotFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_GotFocus, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(add_LostFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_LostFocus, EventRegistrationToken)
  VELM_NOT_IMPLEMENTED(add_AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler*,
                       EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_AcceleratorKeyPressed, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    *parent = Runtime::instance().record().parent;
    return S_OK;
  }
  VELM_NOT_IMPLEMENTED(put_ParentWindow, HWND)
  VELM_NOT_IMPLEMENTED(NotifyParentWindowPositionChanged)
  VELM_NOT_IMPLEMENTED(Close)
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webView) override {
    *webView = webView_.get();
    (*webView)->AddRef();
    return S_OK;
  }

private:
  ComRef<WebView> webView_;
  BOOL visible_ = TRUE;
};

class Environment final : public ComObject<ICoreWebView2Environment> {
public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (!handler) return E_POINTER;
    ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> held(handler);
    // Creation always finishes later in the event loop. The HRESULT the test chose in the
    // Runtime's outcome decides whether it fails, and a failure hands the handler no controller.
    runLater([held, parent] {
      const HRESULT outcome = Runtime::instance().outcome().controller;
      if (FAILED(outcome)) {
        held->Invoke(outcome, nullptr);
        return;
      }
      // On success the record is reset for the new web view: the parent is stored, the web-view
      // count goes up, and scripts and filters from any earlier web view are dropped.
      RuntimeRecord& record = Runtime::instance().mutableRecord();
      record.parent = parent;
      ++record.webViews;
      record.scripts.clear();
      record.filters.clear();
      // A fresh WebView each time, so a new controller starts with no handlers, no settings object
      // shared with the old view, and source about:blank.
      theWebView() = ComRef<WebView>::adopt(new WebView());
      auto controller = ComRef<Controller>::adopt(new Controller(theWebView()));
      held->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    // The out pointer is required. A null reason or header block becomes empty text, and the
    // content may be null.
    if (!response) return E_POINTER;
    *response = new Response(ComRef<IStream>(content), status, reason ? narrow(reason) : "",
                             parseHeaderBlock(headers ? narrow(headers) : ""));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return handOut("0.0.0.0 (double)", version);
  }
  VELM_NOT_IMPLEMENTED(add_NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                       EventRegistrationToken*)
  VELM_NOT_IMPLEMENTED(remove_NewBrowserVersionAvailable, EventRegistrationToken)
};

// Copies the options the host passed into the record: the target version and, when the options
// also offer ICoreWebView2EnvironmentOptions4, each custom scheme registration in order. Null
// options record nothing.
void recordOptions(ICoreWebView2EnvironmentOptions* options, RuntimeRecord& record) {
  if (!options) return;
  LPWSTR version = nullptr;
  if (SUCCEEDED(options->get_TargetCompatibleBrowserVersion(&version))) record.targetVersion = taken(version);
  auto withSchemes = ComRef<ICoreWebView2EnvironmentOptions>(options).query<ICoreWebView2EnvironmentOptions4>();
  if (!withSchemes) return;
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  if (FAILED(withSchemes->GetCustomSchemeRegistrations(&count, &list))) return;
  for (UINT32 i = 0; i < count; ++i) {
    auto registration = ComRef<ICoreWebView2CustomSchemeRegistration>::adopt(list[i]);
    SchemeSeen seen;
    LPWSTR name = nullptr;
    registration->get_SchemeName(&name);
    seen.name = taken(name);
    BOOL flag = FALSE;
    registration->get_TreatAsSecure(&flag);
    seen.treatAsSecure = flag != FALSE;
    registration->get_HasAuthorityComponent(&flag);
    seen.hasAuthorityComponent = flag != FALSE;
    UINT32 origins = 0;
    LPWSTR* originList = nullptr;
    // When listing the origins fails, the scheme is recorded with no allowed origins.
    if (SUCCEEDED(registration->GetAllowedOrigins(&origins, &originList))) {
      for (UINT32 j = 0; j < origins; ++j) seen.allowedOrigins.push_back(taken(originList[j]));
      CoTaskMemFree(originList);
    }
    record.schemes.push_back(std::move(seen));
  }
  CoTaskMemFree(list);
}

}  // namespace

// One runtime per process, made on first use.
Runtime& Runtime::instance() {
  static Runtime runtime;
  return runtime;
}

// Records the call at once and finishes later: in the event loop the handler either gets the
// test's chosen failure HRESULT or a new Environment. A null handler is rejected before anything
// is recorded.
HRESULT Runtime::createEnvironment(PCWSTR browserFolder, PCWSTR userDataFolder,
                                   ICoreWebView2EnvironmentOptions* options,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created) {
  if (!created) return E_POINTER;
  record_.environmentCreated = true;
  ++record_.environments;
  // Schemes are cleared because each creation reports its own. A null browserFolder keeps the
  // earlier value, while a null userDataFolder becomes empty.
  record_.schemes.clear();
  if (browserFolder) record_.browserFolder = narrow(browserFolder);
  record_.userDataFolder = userDataFolder ? narrow(userDataFolder) : "";
  recordOptions(options, record_);
  ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> held(created);
  // The task captures this, which is the static runtime and so outlives the event loop's tasks.
  runLater([this, held] {
    if (FAILED(outcome_.environment)) {
      held->Invoke(outcome_.environment, nullptr);
      return;
    }
    auto environment = ComRef<Environment>::adopt(new Environment());
    held->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

// True from a successful controller creation until the browser process exits.
bool Runtime::hasWebView() const { return static_cast<bool>(theWebView()); }

void Runtime::raiseRequest(const RequestToRaise& request, std::function<void(const RequestOutcome&)> done) {
  theWebView()->raiseRequest(request, std::move(done));
}
void Runtime::raiseMessage(const std::string& source, const std::string& text) {
  theWebView()->raiseMessage(source, text);
}
bool Runtime::raiseNavigation(const std::string& uri, bool frame) { return theWebView()->raiseNavigation(uri, frame); }
bool Runtime::raiseNewWindow(const std::string& uri) { return theWebView()->raiseNewWindow(uri); }
void Runtime::setSource(const std::string& uri) { theWebView()->setSource(uri); }
void Runtime::raiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  // The web view goes with its browser process; the host must make another.
  ComRef<WebView> failed = theWebView();
  // Only a browser-process exit drops the web view; other kinds leave it in place. The view is
  // held in failed, so its handlers still run after theWebView() has been emptied.
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) theWebView() = nullptr;
  failed->raiseProcessFailed(kind);
}
DownloadOutcome Runtime::raiseDownload() { return theWebView()->raiseDownload(); }
MenuOutcome Runtime::raiseContextMenu(const std::vector<MenuEntry>& entries) {
  return theWebView()->raiseContextMenu(entries);
}

// The listener, when set, sees each message after it has been recorded.
void Runtime::posted(const std::string& json) {
  record_.posted.push_back(json);
  if (onPosted_) onPosted_(json);
}

void runLater(std::function<void()> task) {
  // Made by the first call, which must come from the window's thread (the environment's creation).
  static UiQueue queue;
  queue.post(std::move(task));
}

}  // namespace velm::webview2::testing
