/*
 * Holds the parts shared by all platforms: the text of a thread-creation failure, and building the
 * application context on its own thread through runOnThread.
 */
#include "host/context_thread.hpp"

#include "context/fatal_stop.hpp"

namespace velm {

Failure threadCreationFailure(std::size_t stackSize, const std::string& systemText) {
  // 8 MiB (8388608 bytes) gives "8MiB"; 100000 gives "100000-byte".
  const std::string stack = stackSize % (1024 * 1024) == 0 ? std::to_string(stackSize / (1024 * 1024)) + "MiB"
                                                           : std::to_string(stackSize) + "-byte";
  return {"unable to create thread with " + stack + " stack: " + systemText};
}

ApplicationContext buildContextOnItsThread(const AssetTableDescriptor& assets,
                                           const std::function<std::optional<WindowIcon>()>& loadIcon) {
  std::optional<ApplicationContext> context;
  const Result<void> ran = runOnThread(
      [&] {
        context.emplace(buildApplicationContext(assets));
        context->defaultWindowIcon = loadIcon();
      },
      kContextThreadStack, kContextThreadName);
  // `context` is read only after runOnThread has returned, which happens after the join, so the
  // thread has finished filling it.
  if (!ran) fatalStop(ran.error());
  return std::move(*context);
}

}  // namespace velm
