// Growable text buffer.
#include "util/StrAlloc.h"

#include <algorithm>
#include <utility>

CStrAlloc::CStrAlloc(size_t initialCapacity, double growthFactor)
    : capacity_(std::max<size_t>(initialCapacity, 16)), growth_(std::max(growthFactor, 1.1)) {
  text_.reserve(capacity_);
}

void CStrAlloc::Reserve(size_t needed) {
  if (needed <= capacity_) return;
  size_t next = capacity_;
  while (next < needed) next = std::max(next + 1, static_cast<size_t>(static_cast<double>(next) * growth_));
  capacity_ = next;
  text_.reserve(capacity_);
}

void CStrAlloc::Append(std::string_view text) {
  Reserve(text_.size() + text.size());
  text_.append(text);
}

void CStrAlloc::Append(char c) {
  Reserve(text_.size() + 1);
  text_.push_back(c);
}

std::string CStrAlloc::Take() {
  std::string out = std::move(text_);
  // A moved-from string is valid but not known to be empty, so it is cleared and given its
  // capacity again.
  text_.clear();
  text_.reserve(capacity_);
  return out;
}
