// A growable text buffer for building long texts piece by piece (the second
// tokenizing pass, reports): starts at a chosen capacity and grows by a
// chosen factor, so a few large steps replace many small ones.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CStrAlloc {
 public:
  explicit CStrAlloc(size_t initialCapacity = 1024, double growthFactor = 2.0);

  void Append(std::string_view text);
  void Append(char c);
  // Empties the text; the capacity stays for the next use.
  void Empty() { text_.clear(); }

  size_t GetLength() const { return text_.size(); }
  bool IsEmpty() const { return text_.empty(); }
  size_t GetCapacity() const { return capacity_; }
  std::string_view View() const { return text_; }
  const std::string& Str() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  // Hands the text over and leaves the buffer empty.
  std::string Take();

 private:
  void Reserve(size_t needed);

  std::string text_;
  size_t capacity_;
  double growth_;
};
