// The save request's `options` as the page sends them, then where the dialog opens and the name it
// completes. Input: the JSON payload, a line feed, and a typed path.
//
// A payload is either read or refused with the invalid-arguments text, never anything else; the
// location splits `defaultPath` without losing any of it; the default extension is only ever
// appended, and only to a name that has none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "host/services/save_dialog_options.hpp"

using velm::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto in = velm::fuzz::fields(velm::fuzz::textOf(data, size), 2);

  const auto options = velm::parseSaveDialogPayload(in[0]);
  if (!options) {
    check(options.error().starts_with("invalid args `options` for command `save`: "),
          "the refusal is the invalid-arguments text");
    return 0;
  }

  // A `defaultPath` under a folder this run does not have, so that what the file system holds
  // does not decide the split.
  if (options->defaultPath && !options->defaultPath->empty() && options->defaultPath->front() != '/') {
    const std::string path = "/nonexistent-velm-fuzz/" + *options->defaultPath;
    const auto location = velm::saveDialogLocation(path);
    check(location.folder.has_value(), "a path under a folder names the folder");
    const std::string joined = *location.folder + "/" + location.fileName.value_or("");
    check(joined == path, "folder and file name together are the whole path");
    if (location.fileName) check(location.fileName->find('/') == std::string::npos, "the file name holds no '/'");
  }

  const auto extension = velm::defaultExtension(*options);
  if (extension) {
    check(!extension->empty(), "an empty extension is no default");
    check(*extension == options->filters.front().extensions.front(), "the default is the first filter's first");
  }
  const std::string typed(in[1]);
  const std::string completed = velm::withDefaultExtension(typed, extension);
  check(completed.starts_with(typed), "completion only appends");
  check(completed == typed || completed == typed + "." + *extension, "completion appends the extension or nothing");
  if (completed != typed) {
    const std::string_view name =
        std::string_view(typed).substr(typed.rfind('/') == std::string::npos ? 0 : typed.rfind('/') + 1);
    check(!name.empty() && name.find('.', 1) == std::string_view::npos,
          "only a name without an extension is completed");
  }
  return 0;
}
