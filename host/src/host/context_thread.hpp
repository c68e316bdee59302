#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace velm {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "context-builder";  // at most 15 characters

struct ThreadFailure {
  enum class Stage { create, join } stage;
  int code;                         // the system's error number
  std::string description() const;  // "<system message> (os error N)"
};

// Runs `work` on a new thread with the given stack reservation and name and waits, without a
// time limit, for its end.
std::optional<ThreadFailure> runOnThread(const std::function<void()>& work, std::size_t stackSize, const char* name);

}  // namespace velm
