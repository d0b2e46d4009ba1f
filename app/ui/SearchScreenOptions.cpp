// Reading the search options of the command line.
#include "ui/SearchScreenOptions.h"

#include <strings.h>

#include <algorithm>

#include "cmdline/ComLineArg.h"
#include "services/StartupCode.h"
#include "util/Format.h"

namespace {

// Option names match in any letter case.
bool IsValueOptionName(const std::string& name) {
  const auto& names = SearchValueOptionNames();
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return strcasecmp(n.c_str(), name.c_str()) == 0; });
}

// A whole number from 1 to kMaxSearchRows, nothing else.
bool ParseRowLimit(const std::string& text, int& out) {
  // Six digits at most, so the value cannot overflow before the range check. "040000" gives 40000;
  // "0", "40001" and "+5" are refused.
  if (text.empty() || text.size() > 6) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxSearchRows) return false;
  out = value;
  return true;
}

// How many pieces the role itself takes: its option and, for Search and
// SearchFile, the folder or file beside it.
int PiecesTaken(int code) {
  // These roles take their option and one more piece, the folder or file. Every other role takes
  // only its option.
  switch (code) {
    case kArgSearch:
    case kArgSearchFile:
    case kArgReindex:
    case kArgReindexFast:
      return 2;
    default:  // its option, or none (DefaultOneInstance goes on as the start without options)
      return 1;
  }
}

}  // namespace

const std::vector<std::string>& SearchValueOptionNames() {
  static const std::vector<std::string> kNames = {"text", "name", "domain", "ext", "max", "format"};
  return kNames;
}

util::StatusOr<SearchOptions> ParseSearchOptions(const MComLineArg& args, const StartupCommand& cmd) {
  auto invalid = [](const std::string& why) { return util::Status::InvalidArgument(why); };
  SearchOptions out;

  // A value option left among the pieces had no value after it.
  std::string piece;
  // Each piece is checked. "--text" standing alone is refused; an unknown "--x" passes this check.
  for (int i = 0; args.Get(i, piece); ++i) {
    if (piece.size() > 2 && piece.compare(0, 2, "--") == 0 && IsValueOptionName(piece.substr(2)))
      return invalid(piece + " needs a value");
  }
  // The first piece beyond what the role takes is reported. Example: Search takes 2 pieces, so a
  // third piece is reported as unexpected.
  if (args.Count() > PiecesTaken(cmd.startupArg)) {
    args.Get(PiecesTaken(cmd.startupArg), piece);
    return invalid("unexpected argument: " + piece);
  }

  // For SearchFile, the command argument is the text after "::", and it counts as given text.
  if (cmd.startupArg == kArgSearchFile) {
    out.file = cmd.fileArg;
    if (!cmd.commandArg.empty()) {
      out.hasText = true;
      out.text = cmd.commandArg;
    }
  } else if (cmd.startupArg != kArgInteractive && cmd.startupArg != kArgAbout &&
             cmd.startupArg != kArgDefaultOneInstance) {
    out.folder = cmd.commandArg;
  }
  for (const std::string* arg : {&out.folder, &out.file}) {
    // A folder or file starting with "--" can only be an option this reader does not know.
    if (arg->compare(0, 2, "--") == 0) return invalid("unknown option: " + *arg);
  }

  std::string value;
  if (args.GetValueOption("text", value)) {
    out.hasText = true;
    out.text = value;
  }
  if (args.GetValueOption("name", value)) {
    out.hasName = true;
    out.name = value;
  }
  args.GetValueOption("domain", out.domain);
  // This is checked only after both options are read, so the order on the command line does not
  // matter.
  if (out.hasName && !out.domain.empty())
    return invalid("--name and --domain cannot be used together: a file-type group stands in for the name");
  // An empty --ext value is ignored. "pdf" becomes ".pdf".
  if (args.GetValueOption("ext", value) && !value.empty()) out.ext = value[0] == '.' ? value : "." + value;
  // When --max is absent, maxRows stays 0 and the setting applies.
  if (args.GetValueOption("max", value) && !ParseRowLimit(value, out.maxRows))
    return invalid(StrFormat("--max takes a number from 1 to %d, not \"%s\"", kMaxSearchRows, value.c_str()));
  if (args.GetValueOption("format", value)) {
    if (!ParseOutputFormat(value, out.format)) return invalid("--format takes table, tsv or json, not \"" + value + "\"");
    out.formatGiven = true;
  }
  return out;
}
