#pragma once

// The outcome of an operation that can fail in more than one way: its value, or a reason that
// the log or a message can show. Operations whose callers rely on a plain bool, text or number
// keep that shape; this is for the ones whose callers must say why.

#include <optional>
#include <string>
#include <utility>

namespace platform {

template <class T>
class Result {
 public:
  static Result Success(T value) { return Result(std::move(value), {}); }
  static Result Failure(std::string reason) { return Result(std::nullopt, std::move(reason)); }

  explicit operator bool() const { return value_.has_value(); }
  const T& Value() const { return *value_; }
  // Empty on success.
  const std::string& Reason() const { return reason_; }

 private:
  Result(std::optional<T> value, std::string reason)
      : value_(std::move(value)), reason_(std::move(reason)) {}

  std::optional<T> value_;
  std::string reason_;
};

// A result without a value.
struct Done {};
using Status = Result<Done>;

inline Status Succeeded() {
  return Status::Success(Done{});
}

}  // namespace platform
