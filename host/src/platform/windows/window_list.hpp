// The windows the application created, by label. Read and changed on the main thread only; other
// threads reach it through the inspector, which asks the main thread.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/core_modules.hpp"

namespace velm {

class WindowList {
public:
  void add(std::string label, HWND window) { windows_.insert_or_assign(std::move(label), window); }
  void remove(std::string_view label) {
    if (const auto found = windows_.find(label); found != windows_.end()) windows_.erase(found);
  }
  HWND find(std::string_view label) const {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
  }
  bool empty() const { return windows_.empty(); }

private:
  std::map<std::string, HWND, std::less<>> windows_;
};

// The window module's view of the list: each question is answered on the main thread.
std::shared_ptr<WindowInspector> makeWindowInspector(const WindowList& windows);

}  // namespace velm
