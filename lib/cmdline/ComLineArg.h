// The program's command line as the shell hands it over: each argument is
// one piece. Options this platform adds ("--name value" pairs) are taken out
// first and kept by name; the pieces that remain are what start-up
// classifies. An argument names an option when it is "/", "-" or "--"
// followed by the option's name (ignoring case); anything else, such as
// /home/me/Documents, is a value and is used whole.
#pragma once

#include <map>
#include <string>
#include <vector>

class MComLineArg {
 public:
  // `args`: the arguments without the program path (argv[1] onwards).
  // `valueOptions`: names (without dashes) of the "--name value" options;
  // a listed name followed by a value is taken out of the pieces. A listed
  // name with no value after it stays an ordinary piece.
  explicit MComLineArg(std::vector<std::string> args,
                       const std::vector<std::string>& valueOptions = {});
  MComLineArg(int argc, const char* const* argv,
              const std::vector<std::string>& valueOptions = {});

  // Number of pieces left after the "--name value" options were taken out.
  int Count() const { return static_cast<int>(pieces_.size()); }
  // Empties `out`, then copies piece `index` into it. False when the index
  // is past the end or negative (a negative index is a caller's mistake; it
  // is answered like any index that names no piece).
  bool Get(int index, std::string& out) const;
  // All arguments as given, joined by blanks, "--name value" pairs included.
  const std::string& GetOrigComLine() const { return origComLine_; }

  // The value of a "--name value" option (name without dashes, any case);
  // false when the option was not given. When given twice the last counts.
  bool GetValueOption(const std::string& name, std::string& out) const;
  // Every "--name value" option given, by lower-case name.
  const std::map<std::string, std::string>& ValueOptions() const { return valueOptions_; }

  // The piece without its leading "--", "-" or "/" ("/x", "-x", "--x" →
  // "x"); a piece without one is returned as it is.
  static std::string StripOptionPrefix(const std::string& piece);
  // Whether `piece` names the option `name`, ignoring case.
  static bool IsOption(const std::string& piece, const std::string& name);

 private:
  void _Init(std::vector<std::string> args, const std::vector<std::string>& valueOptions);

  std::vector<std::string> pieces_;
  std::map<std::string, std::string> valueOptions_;
  std::string origComLine_;
};
