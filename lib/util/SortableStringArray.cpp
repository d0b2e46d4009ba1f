// Case-blind and leading-number sorts of a text list.
#include "util/SortableStringArray.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

unsigned char LowerAscii(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Works on unsigned bytes, so bytes of 0x80 and up (UTF-8) sort after every ASCII character and
  // are never changed.
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

bool LessNoCase(const std::string& a, const std::string& b) {
  // A text that is a prefix of another sorts first.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

}  // namespace

void CSortableStringArray::SortNoCase() { std::stable_sort(begin(), end(), LessNoCase); }

double CSortableStringArray::LeadingNumber(std::string_view text) {
  // Cutting at '-' also ends the text at a minus sign, so "-5" gives 0.
  text = text.substr(0, text.find('-'));
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  // from_chars accepts neither leading blanks nor '+', so both are removed first. Text after the
  // number is ignored: "30720-key" gives 30720 and "12abc" gives 12.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number out of range gives 0, like one that cannot be read.
  return error == std::errc() ? value : 0;
}

void CSortableStringArray::Sort_LeadingInt() {
  // Each number is read once, not once per comparison.
  std::vector<std::pair<double, std::string>> keyed;
  keyed.reserve(size());
  // The texts are moved into the pairs; the loop after the sort moves them back in sorted order.
  for (std::string& text : *this) keyed.emplace_back(LeadingNumber(text), std::move(text));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) (*this)[i] = std::move(keyed[i].second);
}
