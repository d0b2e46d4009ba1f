// Splitting argv into option pieces and "--name value" options.
#include "cmdline/ComLineArg.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "util/TextHelpers.h"

namespace {

// Lower-cases through util::Lower, the same folding for the keys stored in valueOptions_ and for
// the names looked up in them.
std::string ToLower(const std::string& text) { return util::Lower(text); }

bool EqualsNoCase(const std::string& a, const std::string& b) {
  // Strings of different length are never equal; otherwise each byte pair is compared after
  // std::tolower on its unsigned value.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "--name" → "name"; anything else → "".
std::string DoubleDashName(const std::string& arg) {
  // At least one character must follow the dashes, so a bare "--" gives "" and stays an ordinary
  // piece.
  if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') return arg.substr(2);
  return {};
}

}  // namespace

MComLineArg::MComLineArg(std::vector<std::string> args, const std::vector<std::string>& valueOptions) {
  for (size_t i = 0; i < args.size(); ++i) {
    // The arguments are joined by single blanks, so an argument that holds blanks cannot be told
    // apart in the joined line.
    if (i) origComLine_ += ' ';
    origComLine_ += args[i];
  }
  if (!args.empty()) _Init(std::move(args), valueOptions);
}

// argv[0], the program path, is skipped; an argc of 0 or 1 gives no arguments at all.
MComLineArg::MComLineArg(int argc, const char* const* argv, const std::vector<std::string>& valueOptions)
    : MComLineArg(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{},
                  valueOptions) {}

void MComLineArg::_Init(std::vector<std::string> args, const std::vector<std::string>& valueOptions) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = DoubleDashName(args[i]);
    // A value is taken only when the name is listed (in any case) and another argument follows.
    // That argument is taken whatever it looks like, so "--db --x" stores "--x" as the value of
    // db.
    bool takesValue = !name.empty() && i + 1 < args.size() &&
                      std::any_of(valueOptions.begin(), valueOptions.end(),
                                  [&](const std::string& v) { return EqualsNoCase(v, name); });
    if (takesValue) {
      // Keyed by the lower-case name, so a repeated option overwrites the earlier value.
      valueOptions_[ToLower(name)] = std::move(args[i + 1]);
      ++i;
    } else {
      pieces_.push_back(std::move(args[i]));
    }
  }
}

bool MComLineArg::Get(int index, std::string& out) const {
  out.clear();
  if (index < 0 || index >= Count()) return false;
  out = pieces_[static_cast<size_t>(index)];
  return true;
}

bool MComLineArg::GetValueOption(const std::string& name, std::string& out) const {
  auto it = valueOptions_.find(ToLower(name));
  if (it == valueOptions_.end()) return false;
  out = it->second;
  return true;
}

std::string MComLineArg::StripOptionPrefix(const std::string& piece) {
  // The "--" test comes first so that "--x" loses both dashes; a one-byte "-" fails it and is
  // handled by the next line.
  if (piece.compare(0, 2, "--") == 0) return piece.substr(2);
  if (!piece.empty() && (piece[0] == '/' || piece[0] == '-')) return piece.substr(1);
  return piece;
}

bool MComLineArg::IsOption(const std::string& piece, const std::string& name) {
  std::string own = StripOptionPrefix(piece);
  // A shorter `own` proves a prefix was removed, and a non-empty one rules out a bare "/", "-" or
  // "--". For example "/Index" names "index", but "index" without a prefix does not.
  return own.size() < piece.size() && !own.empty() && EqualsNoCase(own, name);
}
