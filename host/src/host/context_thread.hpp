#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "context/configuration.hpp"
#include "context/result.hpp"

namespace velm {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "context-builder";  // at most 15 characters

// Runs `work` on a new thread with the given stack reservation and name and waits, without a
// time limit, for its end. A thread that cannot be created or joined is a failure whose text names
// the step and ends in "<system message> (os error N)".
Result<void> runOnThread(const std::function<void()>& work, std::size_t stackSize, const char* name);

// "unable to create thread with 8MiB stack: " + the system's text.
Failure threadCreationFailure(std::size_t stackSize, const std::string& systemText);

// The application context from `assets`, built on a thread of its own with an 8 MiB stack
// reservation while nothing else runs; `loadIcon` gives the platform's default window icon, loaded
// on that thread too. A thread that cannot be created or joined is the fatal stop.
ApplicationContext buildContextOnItsThread(const AssetTableDescriptor& assets,
                                           const std::function<std::optional<WindowIcon>()>& loadIcon);

}  // namespace velm
