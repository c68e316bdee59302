#include "platform/windows/save_dialog.hpp"

#include <objbase.h>
#include <shobjidl.h>

#include <thread>
#include <vector>

#include "context/fatal_stop.hpp"
#include "context/wide_text.hpp"
#include "platform/windows/main_thread.hpp"

namespace velm {
namespace {

// Releases a COM interface when it goes.
template <class Interface>
struct Held {
  Interface* pointer = nullptr;
  ~Held() {
    if (pointer) pointer->Release();
  }
  Interface** out() { return &pointer; }
  Interface* operator->() const { return pointer; }
};

// The folder as a shell item, or null when the system cannot name it.
IShellItem* folderItem(const std::string& folder) {
  IShellItem* item = nullptr;
  if (FAILED(
          SHCreateItemFromParsingName(widen(folder).c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&item))))
    return nullptr;
  return item;
}

}  // namespace

std::optional<std::string> showSaveDialog(HWND owner, const SaveDialogOptions& options) {
  Held<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                              reinterpret_cast<void**>(dialog.out()))))
    fatalStop("the save dialog could not be created");

  if (options.title) dialog->SetTitle(widen(*options.title).c_str());
  const SaveDialogLocation location = saveDialogLocation(options.defaultPath);
  if (location.folder) {
    if (IShellItem* folder = folderItem(*location.folder)) {
      dialog->SetFolder(folder);
      folder->Release();
    }
  }
  if (location.fileName) dialog->SetFileName(widen(*location.fileName).c_str());

  // One choice per filter, its label and its "*.ext" patterns joined by ";".
  std::vector<std::wstring> names;
  std::vector<std::wstring> patterns;
  for (const FileFilter& filter : options.filters) {
    std::wstring pattern;
    for (const std::string& extension : filter.extensions) {
      if (!pattern.empty()) pattern += L';';
      pattern += L"*." + widen(extension);
    }
    names.push_back(widen(filter.name));
    patterns.push_back(pattern);
  }
  std::vector<COMDLG_FILTERSPEC> specs;
  for (std::size_t i = 0; i < names.size(); ++i) specs.push_back({names[i].c_str(), patterns[i].c_str()});
  if (!specs.empty()) dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
  // The system appends it, with its dot, to a name typed without one.
  if (const auto extension = defaultExtension(options)) dialog->SetDefaultExtension(widen(*extension).c_str());

  // The system's default options, among them the question before an existing file is replaced.
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled, or closed without a file
  Held<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.out()))) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
  std::string narrowed = narrow(path);
  CoTaskMemFree(path);
  return narrowed;
}

void Win32SaveDialog::present(const std::string& windowLabel, const SaveDialogOptions& options, Answered answered) {
  // The owner's handle comes from the main thread; the dialog then runs on a thread of its own,
  // so neither the main thread nor a worker waits for the user.
  postToMainThread([windows = windows_, windowLabel, options, answered = std::move(answered)]() mutable {
    const HWND owner = windows(windowLabel);
    std::thread([owner, options = std::move(options), answered = std::move(answered)] {
      if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
        fatalStop("the save dialog's thread could not join a single-threaded apartment");
      std::optional<std::string> path = showSaveDialog(owner, options);
      CoUninitialize();
      answered(std::move(path));
    }).detach();
  });
}

}  // namespace velm
