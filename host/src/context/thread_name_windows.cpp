/*
 * Sets and reads thread descriptions through kernel32 functions looked up at run time, so the
 * program still loads where they are absent. Each lookup runs once, on the first call.
 */
#include "context/thread_name.hpp"

#include <windows.h>

#include "context/wide_text.hpp"

namespace velm {
namespace {

// Thread descriptions came with Windows 10; on older systems a thread simply has no name.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <class Function>
Function kernelFunction(const char* name) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

}  // namespace

void nameThisThread(const char* name) {
  static const auto set = kernelFunction<SetDescription>("SetThreadDescription");
  if (set) set(GetCurrentThread(), widen(name).c_str());
}

std::string thisThreadName() {
  static const auto get = kernelFunction<GetDescription>("GetThreadDescription");
  PWSTR description = nullptr;
  // A missing function, a failing call or no text all give an empty name. The system allocates the
  // description, and it is released with LocalFree after narrowing.
  if (!get || FAILED(get(GetCurrentThread(), &description)) || !description) return "";
  std::string name = narrow(description);
  LocalFree(description);
  return name;
}

}  // namespace velm
