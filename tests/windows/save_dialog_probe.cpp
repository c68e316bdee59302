// The save dialog as the editor shows it, for a test that plays the user: the dialog service's
// save operation with the system's save dialog, owned by a window of the editor's title, asked
// from a worker thread as the page asks (its title, the open file's name as `defaultPath`, the
// PDF filter). Prints the answer and what the file write's allowed paths then hold:
//
//   answer <ok|error> <JSON>
//   allowed <yes|no>   (the answer's path is on them)
//   allowed-empty <yes|no>
//
//   velm-windows-save-dialog-probe <defaultPath>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "context/wide_text.hpp"
#include "host/services/dialog_module.hpp"
#include "host/services/fs_module.hpp"
#include "platform/windows/main_thread.hpp"
#include "platform/windows/save_dialog.hpp"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  velm::prepareMainThreadTasks();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = DefWindowProcW;
  type.hInstance = instance;
  type.lpszClassName = L"VelmSaveDialogOwner";
  RegisterClassExW(&type);
  const HWND owner = CreateWindowExW(0, type.lpszClassName, L"VELM Inkwarden", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     CW_USEDEFAULT, CW_USEDEFAULT, 800, 600, nullptr, nullptr, instance, nullptr);
  if (!owner) return 1;

  const auto fileSystem = std::make_shared<velm::FsModule>();
  const auto allowed = fileSystem->allowedPaths();
  velm::DialogModule dialog(std::make_shared<velm::Win32SaveDialog>(
                                [owner](std::string_view label) { return label == "main" ? owner : nullptr; }),
                            allowed);

  velm::BridgeRequest request;
  request.command = "plugin:dialog|save";
  request.sender = {"main", "main", "http://velm.localhost/index.html"};
  request.contentType = "application/json";
  const nlohmann::json payload = {
      {"options",
       {{"title", "Save stamped PDF"},
        {"defaultPath", velm::narrow(argv[1])},
        {"filters", nlohmann::json::array({{{"name", "PDF document"}, {"extensions", {"pdf"}}}})}}}};
  const std::string body = payload.dump();
  request.body.assign(body.begin(), body.end());

  // A bridge worker takes the request; the answer comes back on the dialog's thread.
  std::thread worker([&dialog, request, allowed] {
    dialog.callLater("save", request, [allowed](velm::BridgeAnswer answer) {
      const auto value = nlohmann::json::parse(answer.json);
      std::printf("answer %s %s\n", answer.ok ? "ok" : "error", answer.json.c_str());
      std::printf("allowed %s\n", value.is_string() && allowed->contains(value.get<std::string>()) ? "yes" : "no");
      std::printf("allowed-empty %s\n", allowed->empty() ? "yes" : "no");
      std::fflush(stdout);
      velm::postToMainThread([] { PostQuitMessage(0); });
    });
  });
  const int code = velm::runEventLoop();
  worker.join();
  return code;
}
