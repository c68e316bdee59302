/*
 * Lets the loopback test server answer bridge calls as the host does, by composing the application
 * with a scripted save dialog and an inspector that finds no windows. addBridge builds a
 * LoopbackBridge and routes every request under "/__velm" to its handle method, which serves the
 * init script, reads or sets the dialog's answer, or passes IPC posts to the composed dispatcher.
 * The dialog is shared by those endpoints and the services' calls and guards its state with a
 * mutex. The server holds only a raw pointer, so the caller must keep the returned bridge while
 * the server runs.
 */
#include "loopback_bridge.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/bridge_answer.hpp"
#include "host/composition.hpp"
#include "host/services/save_dialog_options.hpp"
#include "platform/soup/bridge_request.hpp"

namespace velm::loopback {
namespace {

constexpr std::string_view kPrefix = "/__velm/";
constexpr std::string_view kIpcPrefix = "/__velm/ipc/";

// Answers as a user would who picks the path the test set, or cancels.
class ChosenAnswerDialog final : public SaveDialogPresenter {
public:
  // Answers at once, inside the call, so the service sees the chosen answer without waiting.
  void present(const std::string&, const SaveDialogOptions& options, Answered answered) override {
    answered(answerFor(options));
  }

  void set(std::optional<std::string> answer) {
    std::lock_guard guard(lock_);
    answer_ = std::move(answer);
  }

  nlohmann::json state() const {
    std::lock_guard guard(lock_);
    // An unset answer shows as a JSON null path, the same value a cancel is set with.
    return {{"path", answer_ ? nlohmann::json(*answer_) : nlohmann::json()}, {"shown", shown_}, {"lastOptions", last_}};
  }

private:
  // Counts the showing and records its options for the state endpoint, then returns a cancel when
  // no answer is set, otherwise the set path passed through withDefaultExtension with the options'
  // default extension.
  std::optional<std::string> answerFor(const SaveDialogOptions& options) {
    std::lock_guard guard(lock_);
    ++shown_;
    last_ =
        nlohmann::json{{"title", options.title ? nlohmann::json(*options.title) : nlohmann::json()},
                       {"defaultPath", options.defaultPath ? nlohmann::json(*options.defaultPath) : nlohmann::json()},
                       {"filters", nlohmann::json::array()}};
    for (const auto& filter : options.filters)
      last_["filters"].push_back({{"name", filter.name}, {"extensions", filter.extensions}});
    if (!answer_) return std::nullopt;
    return withDefaultExtension(*answer_, defaultExtension(options));
  }

  mutable std::mutex lock_;
  std::optional<std::string> answer_;
  int shown_ = 0;
  nlohmann::json last_;
};

// No window exists behind the loopback server, so window queries find none.
class NoWindows final : public WindowInspector {
public:
  std::optional<WindowFacts> facts(std::string_view) override { return std::nullopt; }
};

void respond(SoupServerMessage* message, int status, std::string_view type, std::string_view body) {
  soup_server_message_set_status(message, static_cast<guint>(status), nullptr);
  // The body is copied, so the string_view and the temporary type string may end after the call.
  soup_server_message_set_response(message, std::string(type).c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
}

std::vector<std::uint8_t> requestBody(SoupServerMessage* message) {
  // Flattening gives one contiguous buffer for the whole body; it is copied out and the reference
  // dropped.
  GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(message));
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
  std::vector<std::uint8_t> body(data, data + size);
  g_bytes_unref(bytes);
  return body;
}

}  // namespace

class LoopbackBridge {
public:
  LoopbackBridge(std::string origin, const ApplicationContext& context) : origin_(std::move(origin)) {
    const std::string base = origin_ + std::string(kIpcPrefix.substr(0, kIpcPrefix.size() - 1));
    ComposedApplication app =
        composeApplication(prepareApplication(dialog_, base), context, std::make_shared<NoWindows>());
    dispatcher_ = std::move(app.dispatcher);
    // Joins the page scripts with newlines in the order composition returned them, with no leading
    // newline.
    for (const auto& script : app.pageScripts) initScript_ += (initScript_.empty() ? "" : "\n") + script;
  }

  void handle(SoupServerMessage* message, std::string_view path) {
    const std::string_view method = soup_server_message_get_method(message);
    if (path == "/__velm/init.js" && method == "GET") {
      respond(message, 200, "text/javascript", initScript_);
    } else if (path == "/__velm/save-dialog" && method == "GET") {
      respond(message, 200, "application/json", dialog_->state().dump());
    } else if (path == "/__velm/save-dialog" && method == "POST") {
      const auto body = requestBody(message);
      // Parsing without exceptions turns bad JSON into a discarded value, which is not an object
      // and so gets the 400.
      const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
      if (!json.is_object() || !json.contains("path") || !(json["path"].is_string() || json["path"].is_null())) {
        respond(message, 400, "text/plain", "expected {\"path\": text or null}");
        return;
      }
      dialog_->set(json["path"].is_null() ? std::nullopt : std::optional(json["path"].get<std::string>()));
      respond(message, 200, "application/json", dialog_->state().dump());
    } else if (path.substr(0, kIpcPrefix.size()) == kIpcPrefix && method == "POST") {
      // Keeps the prefix's final slash: "/__velm/ipc/" has 12 characters, so substr(11) turns
      // "/__velm/ipc/x" into "/x".
      invoke(message, path.substr(kIpcPrefix.size() - 1));
    } else {
      respond(message, 404, "text/plain", "no such test endpoint");
    }
  }

private:
  void invoke(SoupServerMessage* message, std::string_view sentCommandPath) {
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    // The server stands in for the local origin: its own pages are the application's page.
    const bool ownPage = origin && origin_ == origin;
    // A request from the server's own origin gets the local origin's index page as its URL; any
    // other carries its Origin, or an empty URL when the header is absent.
    BridgeSender sender{"main", "main", ownPage ? std::string(kLocalOrigin) + "/index.html" : (origin ? origin : "")};
    BridgeRequest request = bridgeRequestFrom(sentCommandPath, std::move(sender), headers);
    request.body = requestBody(message);

    const auto answer = dispatcher_->dispatch(request);
    if (!answer) {
      // A wrong key is refused at once and gets nothing back, as from the host: the connection
      // is closed, so the page's fetch fails.
      GIOStream* connection = soup_server_message_steal_connection(message);
      if (connection) {
        g_io_stream_close(connection, nullptr, nullptr);
        g_object_unref(connection);
      }
      return;
    }
    const BridgeHttpAnswer http = toHttpAnswer(*answer);
    soup_server_message_set_status(message, static_cast<guint>(http.status), nullptr);
    SoupMessageHeaders* out = soup_server_message_get_response_headers(message);
    // Replacing leaves one value per header name; a name repeated in the answer keeps its last
    // value.
    for (const auto& [name, value] : http.headers) soup_message_headers_replace(out, name.c_str(), value.c_str());
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, http.body.data(),
                             http.body.size());
  }

  std::string origin_;
  std::shared_ptr<ChosenAnswerDialog> dialog_ = std::make_shared<ChosenAnswerDialog>();
  std::shared_ptr<BridgeDispatcher> dispatcher_;
  std::string initScript_;
};

std::shared_ptr<LoopbackBridge> addBridge(SoupServer* server, const std::string& origin,
                                          const ApplicationContext& context) {
  auto bridge = std::make_shared<LoopbackBridge>(origin, context);
  // The handler is registered on "/__velm" without the slash; the lambda captures nothing so it
  // converts to the C callback, and the null destroy function means the server never frees the
  // bridge.
  soup_server_add_handler(
      server, std::string(kPrefix.substr(0, kPrefix.size() - 1)).c_str(),
      [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        static_cast<LoopbackBridge*>(data)->handle(message, path);
      },
      bridge.get(), nullptr);
  return bridge;
}

}  // namespace velm::loopback
