// Status: the code names and the text form.
#include "util/Status.h"

namespace util {

Status::Status(Code code, std::string_view message) {
  // A status made with kOk is ok whatever the text: ok never allocates.
  if (code != Code::kOk) state_ = std::make_unique<State>(State{code, std::string(message), nullptr});
}

Status::Status(Code code, std::string_view message, std::unique_ptr<Detail> detail) {
  // Same rule as the constructor above: with kOk, the detail is dropped along with the text.
  if (code != Code::kOk) state_ = std::make_unique<State>(State{code, std::string(message), std::move(detail)});
}

// Deep copy: the detail is cloned through its virtual Clone, so each copy owns its own. A null
// state copies as ok.
std::unique_ptr<Status::State> Status::CopyState(const State* state) {
  if (!state) return nullptr;
  return std::make_unique<State>(State{state->code, state->message, state->detail ? state->detail->Clone() : nullptr});
}

const std::string& Status::message() const {
  // A function-local static, so the reference returned for an ok status stays valid.
  static const std::string kEmpty;
  return state_ ? state_->message : kEmpty;
}

const char* StatusCodeName(Status::Code code) {
  switch (code) {
    case Status::Code::kOk: return "OK";
    case Status::Code::kNotFound: return "Not found";
    case Status::Code::kCorruption: return "Corruption";
    case Status::Code::kIoError: return "IO error";
    case Status::Code::kInvalidArgument: return "Invalid argument";
    case Status::Code::kCancelled: return "Cancelled";
    case Status::Code::kDbError: return "Database error";
    case Status::Code::kBusy: return "Busy";
    case Status::Code::kNotSupported: return "Not supported";
    case Status::Code::kTimedOut: return "Timed out";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "Unknown";
}

std::string Status::ToString() const {
  // Tested first because state_ is null when ok.
  if (ok()) return "OK";
  std::string out = StatusCodeName(state_->code);
  // An empty message leaves just the name: "Busy", not "Busy: ".
  if (!state_->message.empty()) out += ": " + state_->message;
  return out;
}

}  // namespace util
