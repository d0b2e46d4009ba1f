// The whois lookup on the terminal:
//
//   Lookwise56 /WhoIs QUERY [--service HOST]
//
// Prints the lookup's output (server text made safe for the terminal) and
// the status line. Without --service the service last chosen is asked
// (" <Auto Select>" at first: the automatic walk); --service auto chooses
// the walk again. The query joins the history of recent queries.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "util/Status.h"

class MComLineArg;
namespace platform {
class RegistryStore;
}

struct WhoisRoleContext {
  platform::RegistryStore* registry = nullptr;
  bool sound = false;  // ring the terminal's bell when done ("SrchBeepOnRes")
};

const std::vector<std::string>& WhoisValueOptionNames();

// The query is the command argument, with any further pieces joined by
// blanks. Invalid argument for an option the role does not take.
util::StatusOr<std::string> ParseWhoisQuery(const MComLineArg& args, const std::string& commandArg);

// 0 when the record was retrieved, 1 when not.
int RunWhoisRole(const WhoisRoleContext& ctx, const MComLineArg& args, const std::string& query,
                 std::ostream& out, std::ostream& err);
