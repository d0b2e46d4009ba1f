// The analysis charts on the terminal:
//
//   Lookwise56 /Analysis [--domain GROUP] [--what quantity|size|index|partitions]
//              [--format bars|tsv|json] [--svg FILE]
//
// The chart is drawn as labelled bars scaled to the terminal's width, or
// written for scripts; --svg writes it as a picture as well. The chart last
// shown is remembered ("What") and shown again when --what is not given.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "util/Status.h"

class MAdoDb;
class MComLineArg;
namespace platform {
class RegistryStore;
}

enum class eChartFormat { kBars, kTsv, kJson };

struct AnalysisOptions {
  std::string domain;  // a file-type group by number or name; "" for all
  std::string what;    // a chart kind; "" for the remembered one
  bool formatGiven = false;
  eChartFormat format = eChartFormat::kBars;
  std::string svgFile;
};

// The value options of the role (without dashes).
const std::vector<std::string>& AnalysisValueOptionNames();

// Invalid argument for an unknown chart kind or format, or an argument the
// role does not take.
util::StatusOr<AnalysisOptions> ParseAnalysisOptions(const MComLineArg& args);

struct AnalysisRoleContext {
  MAdoDb* db = nullptr;
  platform::RegistryStore* registry = nullptr;
  int columns = 80;                // the terminal's width (bars)
  bool progressOnTerminal = false; // "Please Wait..." is shown on `err`
};

// 0 when the chart was shown, 1 when it could not be built or written,
// 2 for an unknown group.
int RunAnalysisRole(const AnalysisRoleContext& ctx, const AnalysisOptions& options, std::ostream& out,
                    std::ostream& err);
