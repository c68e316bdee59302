// How the host reports a failure it can recover from: a Result holds the value, or the failure's
// text, which the caller passes on (a bridge operation answers the page with it). A failure that
// leaves the program unable to go on is a fatal stop instead (fatal_stop.hpp).
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velm {

struct Failure {
  std::string text;
};

template <class T>
class [[nodiscard]] Result {
public:
  template <class U = T>
  requires std::is_constructible_v<T, U&&> &&
      (!std::is_same_v<std::remove_cvref_t<U>, Failure>)&&(!std::is_same_v<std::remove_cvref_t<U>, Result>)
          Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.text)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value: only of a result that is ok.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The failure's text: only of a result that is not ok.
  const std::string& error() const { return std::get<1>(state_); }
  // The same failure, to hand on as a result of another type.
  Failure failure() const { return Failure{error()}; }

private:
  std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.text)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }
  Failure failure() const { return Failure{error_}; }

private:
  std::string error_;
  bool ok_ = true;
};

}  // namespace velm
