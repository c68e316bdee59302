// The start-up's first steps as the editor takes them, printed instead of run: the per-run key
// and what the rendered bridge script holds. Two runs must show two keys.
#include <cstdio>
#include <memory>

#include "host/composition.hpp"
#include "host/services/save_dialog_presenter.hpp"

namespace {

class NoDialog final : public velm::SaveDialogPresenter {
public:
  void present(const std::string&, const velm::SaveDialogOptions&, Answered answered) override { answered({}); }
};

}  // namespace

int wmain() {
  const velm::ApplicationBuilder builder = velm::prepareApplication(std::make_shared<NoDialog>());
  const std::string& script = builder.bridgeScript;
  std::printf("key %s\n", builder.invokeKey.c_str());
  std::printf("in-script %d\n", script.find('"' + builder.invokeKey + '"') != std::string::npos);
  std::printf("os %s\n", script.find("\"windows\"") != std::string::npos ? "windows" : "other");
  std::printf("services");
  for (const auto& service : builder.services)
    std::printf(" %.*s", static_cast<int>(service.module->name().size()), service.module->name().data());
  std::printf("\n");
  return 0;
}
