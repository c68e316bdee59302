#include "platform/gtk/bridge_filter.hpp"

#include <cstdio>

#include <gmodule.h>
#include <sys/stat.h>
#include <unistd.h>

#include "context/configuration.hpp"
#include "platform/gtk/bridge_filter_protocol.hpp"

namespace velm {
namespace {

// A place the program may load code from: of the kind asked, not a link, and changeable only by
// its owner, who is the user running the program or root.
std::string unsafeBecause(const std::string& path, bool folder) {
  struct stat facts {};
  if (lstat(path.c_str(), &facts) != 0) return path + " is missing";
  if (folder ? !S_ISDIR(facts.st_mode) : !S_ISREG(facts.st_mode))
    return path + (folder ? " is not a folder" : " is not a file");
  if (facts.st_uid != geteuid() && facts.st_uid != 0) return path + " belongs to another user";
  if (facts.st_mode & (S_IWGRP | S_IWOTH)) return path + " may be changed by other users";
  return {};
}

// Whether the web process will be able to load the library: its links resolve and it has the
// entry WebKit calls. Tried here, as the web process only warns when a module does not load, and
// the host then must keep its own message handler.
std::string unloadableBecause(const std::string& library) {
  GModule* module = g_module_open(library.c_str(), static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  if (!module) return library + " cannot be loaded: " + g_module_error();
  gpointer entry = nullptr;
  const bool found = g_module_symbol(module, "webkit_web_extension_initialize_with_user_data", &entry);
  g_module_close(module);
  return found ? std::string() : library + " is no filter of this program";
}

std::string ownExecutable() {
  gchar* target = g_file_read_link("/proc/self/exe", nullptr);
  std::string path = target ? target : "";
  g_free(target);
  return path;
}

}  // namespace

BridgeFilterPlace findBridgeFilter(const std::string& executable) {
  if (executable.empty()) return {{}, "the program's own path is unknown"};
  gchar* parent = g_path_get_dirname(executable.c_str());
  BridgeFilterPlace place{std::string(parent) + "/" + kBridgeFilterFolder, {}};
  g_free(parent);
  const std::string library = place.folder + "/" + kBridgeFilterLibrary;
  place.problem = unsafeBecause(place.folder, true);
  if (place.problem.empty()) place.problem = unsafeBecause(library, false);
  if (place.problem.empty()) place.problem = unloadableBecause(library);
  return place;
}

bool installBridgeFilter(WebKitWebContext* webContext, std::string_view invokeKey) {
  const BridgeFilterPlace place = findBridgeFilter(ownExecutable());
  if (!place.problem.empty()) {
    std::fprintf(stderr, "bridge requests are checked in the host only: %s\n", place.problem.c_str());
    return false;
  }
  webkit_web_context_set_web_extensions_directory(webContext, place.folder.c_str());
  const std::string scheme(kBridgeScheme);
  const std::string key(invokeKey);
  webkit_web_context_set_web_extensions_initialization_user_data(
      webContext, g_variant_new(kBridgeFilterSettingsType, scheme.c_str(), key.c_str()));
  return true;
}

}  // namespace velm
