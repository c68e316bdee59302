// The access step of every bridge request, through the dispatcher as the transports use it, with
// the grant table of window main. Input: command, key, window label, web-view label and page URL,
// one per line, then a glob pattern and a text on two more lines.
//
// Whatever the request, a module runs only for the right key, window main, a page of the local
// origin and a granted operation (or the channel's own data operation), and it is handed the
// operation the command names; a wrong key gets no answer at all. The glob matcher is compared
// with a table-filling matcher written apart from it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/permissions.hpp"
#include "fuzz_support.hpp"
#include "host/bridge_dispatch.hpp"
#include "host/bridge_script.hpp"

using velm::fuzz::check;

namespace {

constexpr std::string_view kRunKey = "4f1c2a9e-run-key";

struct Call {
  std::string module;
  std::string operation;
};

class RecordingModule : public velm::BridgeModule {
public:
  RecordingModule(std::string name, std::vector<Call>& calls) : name_(std::move(name)), calls_(calls) {}
  std::string_view name() const override { return name_; }
  std::optional<velm::BridgeAnswer> call(std::string_view operation, const velm::BridgeRequest&) override {
    calls_.push_back({name_, std::string(operation)});
    return velm::BridgeAnswer{true, "null"};
  }

private:
  std::string name_;
  std::vector<Call>& calls_;
};

// Whole-text glob by filling the table of which pattern suffixes match which text suffixes.
bool referenceGlob(std::string_view pattern, std::string_view text) {
  enum class Kind { any, one, literal };
  struct Token {
    Kind kind;
    char c;
  };
  std::vector<Token> tokens;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    if (pattern[p] == '*') {
      tokens.push_back({Kind::any, 0});
    } else if (pattern[p] == '?') {
      tokens.push_back({Kind::one, 0});
    } else if (pattern[p] == '\\' && p + 1 < pattern.size()) {
      tokens.push_back({Kind::literal, pattern[++p]});
    } else {
      tokens.push_back({Kind::literal, pattern[p]});
    }
  }
  const std::size_t n = tokens.size(), m = text.size();
  std::vector<std::vector<bool>> match(n + 1, std::vector<bool>(m + 1, false));
  match[n][m] = true;
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m + 1; j-- > 0;) {
      const Token& token = tokens[i];
      if (token.kind == Kind::any) {
        match[i][j] = match[i + 1][j] || (j < m && match[i][j + 1]);
      } else if (j < m && (token.kind == Kind::one || token.c == text[j])) {
        match[i][j] = match[i + 1][j + 1];
      }
    }
  }
  return match[0][0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto in = velm::fuzz::fields(velm::fuzz::textOf(data, size), 7);

  static std::vector<Call> calls;
  static std::vector<std::string> notes;
  static const auto dispatcher = [] {
    auto made = std::make_unique<velm::BridgeDispatcher>(std::string(kRunKey), velm::mainWindowGrantTable());
    for (const char* name :
         {"app", "dialog", "event", "fs", "image", "menu", "path", "resources", "tray", "webview", "window", "channel"})
      made->registerModule(std::make_shared<RecordingModule>(name, calls));
    made->setMismatchNote([](std::string_view text) { notes.emplace_back(text); });
    return made;
  }();
  calls.clear();
  notes.clear();

  velm::BridgeRequest request;
  request.command = std::string(in[0]);
  request.key = std::string(in[1]);
  request.sender = {std::string(in[2]), std::string(in[3]), std::string(in[4])};
  request.contentType = "application/json";
  const std::string body = "null";
  request.body.assign(body.begin(), body.end());

  const auto answer = dispatcher->dispatch(request);
  const bool rightKey = request.key == kRunKey;
  check(answer.has_value() == rightKey, "a request gets an answer exactly when its key is right");
  if (!rightKey) {
    check(calls.empty(), "a wrong key runs nothing");
    check(notes.size() == 1, "a wrong key is noted once");
    check(request.command.find(kRunKey) != std::string::npos || notes[0].find(kRunKey) == std::string::npos,
          "the note does not give the key away");
  }
  const auto& grants = velm::mainWindowGrantTable().allowed;
  const bool granted = grants.find(request.command) != grants.end();
  const bool exempt = request.command == velm::kChannelDataCommand;
  if (!calls.empty()) {
    check(calls.size() == 1, "a request runs at most one operation");
    check(rightKey, "only the right key runs an operation");
    check(granted || exempt, "only a granted operation runs");
    check(exempt || request.sender.windowLabel == "main", "only window main is granted");
    check(exempt || velm::isLocalPageUrl(request.sender.pageUrl), "only the local origin is granted");
    check(request.command == "plugin:" + calls[0].module + "|" + calls[0].operation,
          "the module runs the operation the command names");
    check(answer && answer->ok, "a run operation's result is the answer");
  } else if (answer) {
    check(!answer->ok, "an operation that did not run is answered with an error");
  }
  if (rightKey && granted && request.sender.windowLabel == "main" && velm::isLocalPageUrl(request.sender.pageUrl))
    check(calls.size() == 1, "a granted operation of window main on the local origin runs");

  // The local origin, its bare form or followed by a path, query or fragment, and nothing else.
  const std::string_view url = in[4];
  const bool local = url == "velm://localhost" || (url.starts_with("velm://localhost") &&
                                                   std::string_view("/?#").find(url[16]) != std::string_view::npos);
  check(velm::isLocalPageUrl(url) == local, "the local origin is recognised exactly");

  const std::string_view pattern = in[5].substr(0, 64);
  const std::string_view text = in[6].substr(0, 64);
  check(velm::globMatches(pattern, text) == referenceGlob(pattern, text), "the glob matches as the reference does");
  return 0;
}
