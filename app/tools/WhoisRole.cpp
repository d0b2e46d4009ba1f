// The whois role: settings, the lookup and its output.
#include "tools/WhoisRole.h"

#include <ostream>

#include "cmdline/ComLineArg.h"
#include "platform/Registry.h"
#include "tools/WhoIs.h"
#include "tools/WhoisSettings.h"
#include "ui/SearchOutput.h"
#include "util/ProgramNames.h"

const std::vector<std::string>& WhoisValueOptionNames() {
  // The only option of this role that takes a value.
  static const std::vector<std::string> kNames = {"service"};
  return kNames;
}

util::StatusOr<std::string> ParseWhoisQuery(const MComLineArg& args, const std::string& commandArg) {
  std::string query = commandArg;
  std::string piece;
  // Pieces are read from index 1. Any piece still starting with "--" is an option the parser did
  // not consume. A bare --service is reported as needing a value.
  for (int i = 1; args.Get(i, piece); ++i) {
    if (piece.compare(0, 2, "--") == 0) {
      return util::Status::InvalidArgument(MComLineArg::IsOption(piece, "service") ? piece + " needs a value"
                                                                                   : "unknown option: " + piece);
    }
    // Piece 1 is not appended, so `commandArg` stands for it. Later pieces are joined with single
    // blanks.
    if (i > 1) query += " " + piece;
  }
  return query;
}

int RunWhoisRole(const WhoisRoleContext& ctx, const MComLineArg& args, const std::string& query,
                 std::ostream& out, std::ostream& err) {
  CWhoisSettings settings;
  settings.Load(*ctx.registry);
  std::string service;
  // Saved before the lookup so it becomes the remembered choice. SaveService sets the member
  // before writing, so a failed write only warns and the choice is still used below.
  if (args.GetValueOption("service", service)) {
    if (util::Status saved = settings.SaveService(*ctx.registry, service); !saved.ok())
      err << kExeName << ": cannot remember the service: " << saved.message() << "\n";
  }
  service = settings.service;

  WhoisConfig config;
  config.autoServers = settings.autoServers;
  config.knownServices = settings.services;
  // Seconds to milliseconds. Load caps each value at 300 seconds, so the most is 300000.
  config.limits.connectTimeoutMs = settings.connectTimeoutSec * 1000;
  config.limits.readTimeoutMs = settings.readTimeoutSec * 1000;
  CWhoIs whois(config);
  const WhoisResult result = whois.Lookup(query, service);
  // Only a query that could be sent is worth offering again.
  if (util::StatusOr<std::string> sent = CWhoIs::PrepareQuery(query); sent.ok() && !sent->empty()) {
    // The guard ensures a non-blank character exists, so `b` and `e` are both found.
    const size_t b = query.find_first_not_of(" \t"), e = query.find_last_not_of(" \t");
    settings.AddHistory(*ctx.registry, query.substr(b, e - b + 1));
  }

  // Line by line, so that a line break stays one and every other control
  // character of the servers' text is shown, not acted on.
  const std::string& text = result.output;
  // Leading line breaks are skipped. Each line ends at CR LF or a lone CR or LF, e.g. "a\r\n\r\nb"
  // prints "a", "" and "b".
  size_t pos = text.find_first_not_of("\r\n");
  while (pos != std::string::npos && pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    out << DisplayText(std::string_view(text).substr(pos, end - pos)) << "\n";
    if (end == text.size()) break;
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  out << result.StatusLine() << "\n";
  out.flush();
  // The bell goes to the error stream, keeping the output text free of it.
  if (ctx.sound) err << '\a' << std::flush;
  return result.retrieved ? 0 : 1;
}
