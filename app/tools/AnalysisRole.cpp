// The analysis role: options, the remembered chart, and its output.
#include "tools/AnalysisRole.h"

#include <strings.h>

#include <fstream>
#include <ostream>

#include "cmdline/ComLineArg.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "tools/ChartModel.h"
#include "tools/ChartOutput.h"
#include "ui/SearchOutput.h"
#include "util/ProgramNames.h"

const std::vector<std::string>& AnalysisValueOptionNames() {
  static const std::vector<std::string> kNames = {"domain", "what", "format", "svg"};
  return kNames;
}

util::StatusOr<AnalysisOptions> ParseAnalysisOptions(const MComLineArg& args) {
  AnalysisOptions out;
  std::string piece;
  for (int i = 0; args.Get(i, piece); ++i) {
    for (const std::string& name : AnalysisValueOptionNames()) {
      if (MComLineArg::IsOption(piece, name) && piece.compare(0, 2, "--") == 0) {
        return util::Status::InvalidArgument(piece + " needs a value");
      }
    }
  }
  if (args.Count() > 1) {
    args.Get(1, piece);
    return util::Status::InvalidArgument("unexpected argument: " + piece);
  }
  args.GetValueOption("domain", out.domain);
  if (args.GetValueOption("what", out.what) && ChartKindFromName(out.what) == eChartKind::kUnknown) {
    return util::Status::InvalidArgument("--what takes quantity, size, index or partitions, not \"" + out.what + "\"");
  }
  std::string value;
  if (args.GetValueOption("format", value)) {
    if (strcasecmp(value.c_str(), "bars") == 0 || strcasecmp(value.c_str(), "table") == 0)
      out.format = eChartFormat::kBars;
    else if (strcasecmp(value.c_str(), "tsv") == 0)
      out.format = eChartFormat::kTsv;
    else if (strcasecmp(value.c_str(), "json") == 0)
      out.format = eChartFormat::kJson;
    else {
      return util::Status::InvalidArgument("--format takes bars, tsv or json, not \"" + value + "\"");
    }
    out.formatGiven = true;
  }
  if (args.GetValueOption("svg", out.svgFile) && out.svgFile.empty()) {
    return util::Status::InvalidArgument("--svg needs a file name");
  }
  return out;
}

int RunAnalysisRole(const AnalysisRoleContext& ctx, const AnalysisOptions& options, std::ostream& out,
                    std::ostream& err) {
  ChartDomain domain;
  // An empty --domain keeps the default ChartDomain (id -1, empty name), so the chart covers every
  // file type and the JSON writer prints "domain" as null. Any failure of FindDomain returns 2,
  // whether the group was not found or a query failed.
  if (!options.domain.empty()) {
    util::StatusOr<ChartDomain> found = CDlgChart::FindDomain(*ctx.db, options.domain);
    if (!found.ok()) {
      err << kExeName << ": " << found.status().message() << "\n";
      return 2;
    }
    domain = std::move(*found);
  }

  // The chart chosen on the command line becomes the remembered one.
  std::string what;
  if (!options.what.empty()) {
    // The given word is rewritten as its selector entry: "size" becomes "Files Size". Indexing
    // ChartKindNames by the enum value works only while the kind table lists the kinds in enum
    // order. The parser has already rejected unknown words, so the index is below four.
    what = ChartKindNames()[static_cast<size_t>(ChartKindFromName(options.what))];
    ctx.registry->SetString(CDlgChart::kSettingsKey, CDlgChart::kWhatValue, what).IgnoreError();
  } else if (!ctx.registry->GetString(CDlgChart::kSettingsKey, CDlgChart::kWhatValue, &what)) {
    what = ChartKindNames()[0];
  }

  CDlgChart chart(*ctx.db);
  if (util::Status opened = chart.Open(options.domain.empty() ? nullptr : &domain); !opened.ok()) {
    err << kExeName << ": " << opened.message() << "\n";
    return 1;
  }
  ChartView view;
  bool waiting = false;
  // Refresh calls this once, before its queries run. It prints "Please Wait..." with no newline,
  // so the line can be erased afterwards.
  auto repaint = [&](const ChartView& v) {
    if (!ctx.progressOnTerminal) return;
    err << v.header << std::flush;
    waiting = true;
  };
  const util::Status built = chart.Refresh(what, view, repaint);
  // A carriage return followed by the clear-to-end-of-line escape removes the progress text before
  // any error or chart is printed to the terminal.
  if (waiting) err << "\r\033[K" << std::flush;
  if (!built.ok()) {
    const std::string& error = built.message();
    // Only a remembered value can be unknown at this point, because a --what word was checked
    // while parsing. That case goes to a message box; every other failure goes to `err`.
    if (ChartKindFromName(what) == eChartKind::kUnknown) {
      platform::ShowMessageBox(kAppName, "", error, platform::MB_OK | platform::MB_ICONERROR);
    } else {
      err << kExeName << ": " << error << "\n";
    }
    return 1;
  }

  // Given --svg alone, nothing goes to `out`; the picture is written and a confirmation goes to
  // `err`. Given --format as well, the chart is both printed and written.
  const bool print = options.formatGiven || options.svgFile.empty();
  if (print) {
    switch (options.format) {
      case eChartFormat::kBars: WriteChartBars(out, view, ctx.columns); break;
      case eChartFormat::kTsv: WriteChartTsv(out, view); break;
      case eChartFormat::kJson: WriteChartJson(out, view, domain.name); break;
    }
    out.flush();
  }
  if (!options.svgFile.empty()) {
    std::ofstream file(options.svgFile, std::ios::binary | std::ios::trunc);
    file << ChartSvg(view);
    file.close();
    // The stream state is checked after close, so a failed open, a failed write and a failed flush
    // all end here with 1.
    if (!file) {
      err << kExeName << ": cannot write the picture " << DisplayText(options.svgFile) << "\n";
      return 1;
    }
    if (!print) err << "Chart written to " << DisplayText(options.svgFile) << "\n";
  }
  return 0;
}
