/*
 * Drives the WebView2 test double from a test over standard input and output, one JSON object per
 * line. startDriver reads a start line that can set failure codes for environment and controller
 * creation. A detached thread then reads requests and hands each to handle on the window's thread
 * through runLater. handle raises events on the Runtime double or inspects dialogs, then answers
 * with a line carrying the request's id, either at once or later: request outcomes, page messages
 * matched through waitingMessages, timeouts from sleeping threads, and the save-dialog answerer.
 * All output goes through writeLine, and the process exits when input ends.
 */
#include "driver.hpp"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "context/wide_text.hpp"
#include "runtime_double.hpp"

namespace velm::webview2::testing {
namespace {

using nlohmann::json;

// This is the standard base64 alphabet; a character's position in the string is its 6-bit value.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each 3 input bytes give 4 characters, and a short last group is padded with '='. For example,
// the single byte 0xFF makes chunk 0xFF0000, indices 63 and 48, so "/w==".
std::string toBase64(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t chunk = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

std::vector<std::uint8_t> fromBase64(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::uint32_t chunk = 0;
  int bits = 0;
  for (char c : text) {
    const char* at = std::strchr(kAlphabet, c);
    // strchr also finds the terminating NUL, so c == 0 is rejected separately. Padding and
    // anything outside the alphabet, line ends included, are skipped rather than treated as
    // errors.
    if (c == '=' || !at || !c) continue;
    // The high bits of chunk fall off the 32-bit value as it keeps shifting, which is harmless
    // because only its low 13 bits are ever read.
    chunk = (chunk << 6) | static_cast<std::uint32_t>(at - kAlphabet);
    bits += 6;
    // A byte is emitted once 8 bits are held; the 2 or 4 bits left at the end of padded input are
    // dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((chunk >> bits) & 0xff));
    }
  }
  return out;
}

void writeLine(const json& message) {
  static std::mutex lock;
  // The JSON is compact with non-ASCII escaped, so each message stays one line of plain ASCII.
  const std::string line = message.dump(-1, ' ', true) + "\n";
  // Lines come both from tasks on the event loop and from the detached save-dialog thread; the
  // lock keeps them from interleaving.
  std::lock_guard guard(lock);
  DWORD written = 0;
  // WriteFile goes straight to the handle with no stdio buffer, so each line reaches the test at
  // once.
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// One line of standard input without its line end; false at the end of input.
bool readLine(std::string& line) {
  line.clear();
  char c = 0;
  DWORD got = 0;
  // Reading one byte per ReadFile call means nothing past the line end is consumed.
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1) {
    if (c == '\n') return true;
    // Carriage returns are dropped, so CRLF input reads the same as LF.
    if (c != '\r') line += c;
  }
  // At end of input a last line without '\n' is still returned, and the following call then
  // returns false.
  return !line.empty();
}

// Each header becomes a two-element [name, value] array, which keeps order and duplicates.
json headersJson(const Headers& headers) {
  json list = json::array();
  for (const auto& [name, value] : headers) list.push_back({name, value});
  return list;
}

json stateJson() {
  const RuntimeRecord& record = Runtime::instance().record();
  json schemes = json::array();
  for (const auto& scheme : record.schemes)
    schemes.push_back({{"name", scheme.name},
                       {"treatAsSecure", scheme.treatAsSecure},
                       {"hasAuthorityComponent", scheme.hasAuthorityComponent},
                       {"allowedOrigins", scheme.allowedOrigins}});
  json filters = json::array();
  for (const auto& [uri, context] : record.filters) filters.push_back({{"uri", uri}, {"context", context}});
  RECT client{};
  // Without a parent window the client rectangle stays all zero.
  if (record.parent) GetClientRect(record.parent, &client);
  // An unset browser folder is reported as null, not as an empty string.
  return {{"environmentCreated", record.environmentCreated},
          {"environments", record.environments},
          {"webViews", record.webViews},
          {"browserFolder", record.browserFolder ? json(*record.browserFolder) : json()},
          {"userDataFolder", record.userDataFolder},
          {"targetVersion", record.targetVersion},
          {"schemes", schemes},
          {"filters", filters},
          {"scripts", record.scripts},
          {"navigations", record.navigations},
          {"posted", record.posted},
          {"settings",
           {{"scriptEnabled", record.scriptEnabled},
            {"zoomControlEnabled", record.zoomControlEnabled},
            {"devToolsEnabled", record.devToolsEnabled},
            {"defaultContextMenusEnabled", record.defaultContextMenusEnabled},
            {"webMessageEnabled", record.webMessageEnabled}}},
          {"bounds", {record.bounds.left, record.bounds.top, record.bounds.right, record.bounds.bottom}},
          {"client", {client.left, client.top, client.right, client.bottom}},
          {"parentIsWindow", record.parent && IsWindow(record.parent)}};
}

std::string windowText(HWND window) {
  // The buffer has one extra character for the terminator; the resize keeps only what
  // GetWindowTextW copied.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return narrow(text);
}

bool isClass(HWND window, const wchar_t* name) {
  // Class names longer than 63 characters are cut off and then never match.
  wchar_t type[64] = {};
  GetClassNameW(window, type, 64);
  return std::wcscmp(type, name) == 0;
}

// Runs `each` on every dialog of this process on screen, whichever thread shows it, until it
// returns false.
void forEachDialog(const std::function<bool(HWND)>& each) {
  // #32770 is the system's dialog class. The std::function travels through LPARAM and is called
  // synchronously, so the reference stays valid; returning FALSE ends the enumeration.
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != GetCurrentProcessId() || !isClass(window, L"#32770") || !IsWindowVisible(window)) return TRUE;
        return (*reinterpret_cast<const std::function<bool(HWND)>*>(data))(window) ? TRUE : FALSE;
      },
      reinterpret_cast<LPARAM>(&each));
}

void forEachChild(HWND window, const std::function<void(HWND)>& each) {
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        (*reinterpret_cast<const std::function<void(HWND)>*>(data))(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&each));
}

// The dialogs on screen, each with its title, the texts of its parts, its buttons and every
// control (class, id, text).
json dialogsJson() {
  json dialogs = json::array();
  forEachDialog([&dialogs](HWND window) {
    json dialog{{"title", windowText(window)},
                {"texts", json::array()},
                {"buttons", json::array()},
                {"controls", json::array()}};
    forEachChild(window, [&dialog](HWND child) {
      wchar_t type[64] = {};
      GetClassNameW(child, type, 64);
      const std::string text = windowText(child);
      // Every child is listed as [class, control id, text], hidden or not.
      dialog["controls"].push_back({narrow(type), GetDlgCtrlID(child), text});
      // Only visible children that have text are sorted into buttons or texts.
      if (!text.empty() && IsWindowVisible(child))
        dialog[isClass(child, L"Button") ? "buttons" : "texts"].push_back(text);
    });
    dialogs.push_back(dialog);
    return true;
  });
  return dialogs;
}

// Clicks the button of that text in a dialog on screen, as a user would; false without one.
bool pressDialogButton(const std::string& label) {
  HWND found = nullptr;
  forEachDialog([&](HWND window) {
    forEachChild(window, [&](HWND child) {
      if (!found && isClass(child, L"Button") && IsWindowVisible(child) && windowText(child) == label) found = child;
    });
    // Enumeration stops once a button is found, so the first match wins.
    return found == nullptr;
  });
  // The click is posted rather than sent, so it runs on the dialog's own thread and this thread is
  // not held by its handler.
  if (found) PostMessageW(found, BM_CLICK, 0, 0);
  return found != nullptr;
}

// Waits, on a thread of its own, for the system's save dialog of this process (the dialog with a
// file name to type) and answers it as a user would: `path` typed as the file name, then Save; or
// Cancel when `path` is null. Answers with the dialog's title, or an error when none came.
void answerSaveDialog(const json& id, const json& path) {
  std::thread([id, path] {
    // Polls every 50 ms for up to 60 seconds, 1200 tries. Sleeping like this on the window's
    // thread would stall the tasks queued behind it.
    for (int waited = 0; waited < 60000; waited += 50) {
      HWND dialog = nullptr;
      HWND name = nullptr;
      forEachDialog([&](HWND window) {
        forEachChild(window, [&](HWND child) {
          // The first visible Edit control of a dialog is taken as its file-name box.
          if (!name && isClass(child, L"Edit") && IsWindowVisible(child)) name = child;
        });
        if (name) dialog = window;
        return dialog == nullptr;
      });
      if (dialog) {
        const std::string title = windowText(dialog);
        if (path.is_string()) {
          const std::wstring typed = widen(path.get<std::string>());
          // SendMessageW returns only once the text is set, so Save is pressed on the typed name.
          SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
          PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        } else {
          PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        }
        // The answer goes out right after the click is posted, without waiting for the dialog to
        // close.
        writeLine({{"id", id}, {"title", title}});
        return;
      }
      Sleep(50);
    }
    writeLine({{"id", id}, {"error", "no save dialog came"}});
  }).detach();
}

// Messages posted back to the page, waited for by the id of the message that asked.
struct WaitingMessage {
  // This is the id a posted reply must carry to match, and it may be null.
  json id;
  // This is the id of the driver request that the reply answers.
  json requestId;
};
std::vector<WaitingMessage>& waitingMessages() {
  static std::vector<WaitingMessage> waiting;
  return waiting;
}

// Parsing is done without exceptions: text that is not JSON gives a discarded value, which is no
// object and matches nothing. The first waiting entry with an equal id is answered and removed,
// and a reply that matches none is dropped. A reply object without an id yields null, so it
// matches an entry whose id is null.
void answerPosted(const std::string& posted) {
  const json message = json::parse(posted, nullptr, false);
  auto& waiting = waitingMessages();
  for (auto it = waiting.begin(); it != waiting.end(); ++it) {
    if (message.is_object() && message.value("id", json()) == it->id) {
      writeLine({{"id", it->requestId}, {"posted", message}});
      waiting.erase(it);
      return;
    }
  }
}

void handle(const json& request) {
  const json id = request.value("id", json());
  const std::string op = request.value("op", "");
  Runtime& runtime = Runtime::instance();
  const auto answer = [id](json fields) {
    fields["id"] = id;
    writeLine(fields);
  };
  // These four operations work without a web view; every operation after them needs one.
  if (op == "state") return answer({{"state", stateJson()}});
  if (op == "dialogs") return answer({{"dialogs", dialogsJson()}});
  if (op == "pressDialog") return answer({{"pressed", pressDialogButton(request.value("button", ""))}});
  if (op == "answerSaveDialog") return answerSaveDialog(id, request.value("path", json()));
  if (!runtime.hasWebView()) return answer({{"error", "no web view yet"}});

  if (op == "request") {
    RequestToRaise raised;
    raised.url = request.value("url", "");
    raised.method = request.value("method", "GET");
    // Each header must be a [name, value] pair of strings.
    for (const auto& header : request.value("headers", json::array()))
      raised.headers.emplace_back(header.at(0).get<std::string>(), header.at(1).get<std::string>());
    raised.body = fromBase64(request.value("body", ""));
    // This flag is shared by the outcome callback and the timer so that only the first of them
    // answers.
    auto answered = std::make_shared<bool>(false);
    runtime.raiseRequest(raised, [answer = std::function<void(json)>(answer), answered](const RequestOutcome& outcome) {
      if (*answered) return;
      *answered = true;
      answer({{"deferred", outcome.deferred},
              {"bodyRead", outcome.bodyRead},
              {"status", outcome.status ? json(*outcome.status) : json()},
              {"reason", outcome.reason},
              {"headers", headersJson(outcome.headers)},
              {"body", toBase64(outcome.body)}});
    });
    // A request that the host keeps open is reported as open after the wait the test allows.
    if (!*answered && request.contains("waitMs")) {
      const auto wait = request["waitMs"].get<unsigned>();
      std::thread([answered, id, wait] {
        Sleep(wait);
        // The check and set of answered run as a task on the event loop, not on the sleeping
        // thread.
        runLater([answered, id] {
          if (*answered) return;
          *answered = true;
          writeLine({{"id", id}, {"open", true}});
        });
      }).detach();
    }
    return;
  }
  if (op == "message") {
    const std::string text = request.value("text", "");
    const json sent = json::parse(text, nullptr, false);
    // The id the answer will carry: the message's own, or the one the test names for a message
    // that is no JSON.
    const json messageId = request.contains("answerId") ? request["answerId"]
                           : sent.is_object()           ? sent.value("id", json())
                                                        : json();
    // The entry is registered before the message is raised, so a reply posted while raiseMessage
    // runs already finds it.
    waitingMessages().push_back({messageId, id});
    runtime.raiseMessage(request.value("source", ""), text);
    if (request.contains("waitMs")) {
      const auto wait = request["waitMs"].get<unsigned>();
      std::thread([id, wait] {
        Sleep(wait);
        runLater([id] {
          // If no reply came in time, the entry is removed and answered with posted null; if it
          // was already answered, nothing is found and nothing is written.
          auto& waiting = waitingMessages();
          for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if (it->requestId == id) {
              waiting.erase(it);
              writeLine({{"id", id}, {"posted", json()}});
              return;
            }
          }
        });
      }).detach();
    }
    return;
  }
  if (op == "navigate")
    return answer({{"cancelled", runtime.raiseNavigation(request.value("uri", ""), request.value("frame", false))}});
  if (op == "newWindow") return answer({{"refused", runtime.raiseNewWindow(request.value("uri", ""))}});
  if (op == "source") {
    runtime.setSource(request.value("uri", ""));
    return answer({});
  }
  if (op == "processFailed") {
    // An absent kind means 1.
    runtime.raiseProcessFailed(static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(request.value("kind", 1)));
    return answer({});
  }
  if (op == "download") {
    const DownloadOutcome outcome = runtime.raiseDownload();
    return answer({{"cancelled", outcome.cancelled}, {"handled", outcome.handled}});
  }
  if (op == "contextMenu") {
    std::vector<MenuEntry> entries;
    for (const auto& item : request.value("items", json::array()))
      entries.push_back({item.get<std::string>(), item == "-" ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR
                                                              : COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND});
    const MenuOutcome outcome = runtime.raiseContextMenu(entries);
    return answer({{"handled", outcome.handled}, {"items", outcome.names}});
  }
  if (op == "resize") {
    const HWND parent = runtime.record().parent;
    // Only the parent window is resized, to 800 × 600 by default; the state operation's bounds
    // then show what the host did.
    SetWindowPos(parent, nullptr, 0, 0, request.value("width", 800), request.value("height", 600),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return answer({});
  }
  // Any other op gets an error that names it, still under the request's id.
  answer({{"error", "unknown operation " + op}});
}

HRESULT parseHresult(const json& value) {
  // A hex string is read as the HRESULT, so "8000ffff" gives 0x8000FFFF; null or any other
  // non-string means no failure.
  if (value.is_string()) return static_cast<HRESULT>(std::stoul(value.get<std::string>(), nullptr, 16));
  return S_OK;
}

}  // namespace

void startDriver() {
  std::string line;
  // Blocks the calling thread until the test sends its first line, the start line naming any
  // failures to simulate.
  readLine(line);
  const json start = json::parse(line, nullptr, false);
  if (start.is_object())
    Runtime::instance().setOutcome(
        {parseHresult(start.value("failEnvironment", json())), parseHresult(start.value("failController", json()))});
  // Every message the page posts goes through answerPosted.
  Runtime::instance().onPosted(answerPosted);
  // The queue into the event loop belongs to this thread, the window's: made before the reader
  // thread can use it.
  runLater([] {});
  std::thread([] {
    std::string next;
    while (readLine(next)) {
      json request = json::parse(next, nullptr, false);
      // Lines that are not JSON objects are ignored.
      if (!request.is_object()) continue;
      // Each request is handed to the window's thread and handled there.
      runLater([request = std::move(request)] { handle(request); });
    }
    // The test has gone: so does the program.
    ExitProcess(0);
  }).detach();
}

}  // namespace velm::webview2::testing
