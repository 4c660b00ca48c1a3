// Errors as values: a Result<T> holds either a value or the text of a failure.
// Failure texts are what the user sees, built from a fixed prefix and the
// underlying error's own text, so no error codes are carried.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace orv {

struct Error {
  std::string text;
};

// Builds a failure: `return fail("Catalog request failed: " + why);`
inline Error fail(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Error> v_;
};

// A Result without a value: success, or the text of a failure.
struct Done {};
using Status = Result<Done>;
inline Status ok_status() { return Done{}; }

}  // namespace orv
