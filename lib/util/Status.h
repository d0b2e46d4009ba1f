// The result of an operation that can fail: ok, or a code with a text that
// says what went wrong in words a log or a message box can show. Every
// library call that can fail returns one, so errors travel in one shape from
// the database, the registry store, the readers and compaction up to the
// code that decides whether to show, log or ignore them. An ok status holds
// no allocation, so returning it costs a pointer copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace util {

class [[nodiscard]] Status {
 public:
  enum class Code : uint8_t {
    kOk = 0,
    kNotFound,         // the thing asked for does not exist
    kCorruption,       // stored data is damaged or not in the expected form
    kIoError,          // reading or writing a file or a stream failed
    kInvalidArgument,  // the caller asked for something that cannot be done
    kCancelled,        // the user or a stop request ended the work
    kDbError,          // the database refused a statement
    kBusy,             // someone else holds what is needed
    kNotSupported,     // this engine or build cannot do it
    kTimedOut,         // waited longer than allowed
  };

  // More about a failure than its code and text, for the layers that know
  // its kind (a database engine's own result code and flags, say): made by
  // the layer that failed, read back by a dynamic_cast where that kind is
  // known, and copied with the status.
  class Detail {
   public:
    virtual ~Detail() = default;
    virtual std::unique_ptr<Detail> Clone() const = 0;
  };

  Status() noexcept = default;
  Status(Code code, std::string_view message);
  // A failure that carries `detail` besides its text (ok carries none).
  Status(Code code, std::string_view message, std::unique_ptr<Detail> detail);
  Status(const Status& other) : state_(CopyState(other.state_.get())) {}
  Status& operator=(const Status& other) {
    if (this != &other) state_ = CopyState(other.state_.get());
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;

  static Status OK() { return Status(); }
  static Status NotFound(std::string_view msg) { return Status(Code::kNotFound, msg); }
  static Status Corruption(std::string_view msg) { return Status(Code::kCorruption, msg); }
  static Status IoError(std::string_view msg) { return Status(Code::kIoError, msg); }
  static Status InvalidArgument(std::string_view msg) { return Status(Code::kInvalidArgument, msg); }
  static Status Cancelled(std::string_view msg) { return Status(Code::kCancelled, msg); }
  static Status DbError(std::string_view msg) { return Status(Code::kDbError, msg); }
  static Status Busy(std::string_view msg) { return Status(Code::kBusy, msg); }
  static Status NotSupported(std::string_view msg) { return Status(Code::kNotSupported, msg); }
  static Status TimedOut(std::string_view msg) { return Status(Code::kTimedOut, msg); }

  bool ok() const { return state_ == nullptr; }
  Code code() const { return state_ ? state_->code : Code::kOk; }
  bool Is(Code c) const { return code() == c; }
  // The text of the failure as it was given; "" when ok.
  const std::string& message() const;
  // "OK", or the code's name, ": " and the text ("IO error: disk full").
  std::string ToString() const;
  // The detail given with the failure; null when ok or when none was given.
  const Detail* detail() const { return state_ ? state_->detail.get() : nullptr; }
  // Marks a status whose failure the caller deliberately lets go.
  void IgnoreError() const {}

 private:
  struct State {
    Code code;
    std::string message;
    std::unique_ptr<Detail> detail;
  };
  static std::unique_ptr<State> CopyState(const State* state);
  std::unique_ptr<State> state_;  // null when ok
};

// The name of a code as ToString writes it ("Not found").
const char* StatusCodeName(Status::Code code);

// A value, or the status saying why there is none. For calls that bring
// something back and can fail: the caller tests ok() before value().
template <typename T>
class [[nodiscard]] StatusOr {
 public:
  StatusOr(T value) : value_(std::move(value)) {}
  StatusOr(Status status) : status_(std::move(status)) {}
  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  T& value() { return value_; }
  const T& value() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }

 private:
  Status status_;
  T value_{};
};

}  // namespace util
