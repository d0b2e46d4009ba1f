// A list of texts that sorts itself two ways: alphabetically without regard
// to case, and by a leading number ("30720-<key>"), largest first, as the
// file tools order their groups.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CSortableStringArray : public std::vector<std::string> {
 public:
  using std::vector<std::string>::vector;

  void Add(std::string_view text) { emplace_back(text); }
  int GetSize() const { return static_cast<int>(size()); }
  const std::string& GetAt(int index) const { return (*this)[static_cast<size_t>(index)]; }
  void RemoveAll() { clear(); }

  // Ascending, comparing ASCII letters without regard to case; texts equal
  // but for case keep their order.
  void SortNoCase();
  // Descending by the real number before the first "-" (the whole text when
  // there is none; 0 when no number can be read there). Texts with equal
  // numbers keep their order.
  void Sort_LeadingInt();

  // The number that Sort_LeadingInt sorts by.
  static double LeadingNumber(std::string_view text);
};
