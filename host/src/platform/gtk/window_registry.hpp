#pragma once

#include <map>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

namespace velm {

// The run's windows by label. Main thread only: other threads reach a window by posting to the
// loop (see main_thread.hpp). A window leaves the registry when it is destroyed.
class WindowRegistry {
public:
  static WindowRegistry& instance();
  void add(const std::string& label, GtkWindow* window);
  GtkWindow* find(std::string_view label) const;  // nullptr: no such window

private:
  std::map<std::string, GtkWindow*, std::less<>> windows_;
};

}  // namespace velm
