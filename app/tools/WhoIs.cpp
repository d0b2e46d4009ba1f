// The whois lookup: requests, referrals and the automatic walk.
#include "tools/WhoIs.h"

#include <idn2.h>

#include <algorithm>
#include <chrono>

#include "platform/LazyLibrary.h"
#include "text/CleanupText.h"
#include "tools/WhoisSettings.h"
#include "util/Format.h"
#include "util/TextHelpers.h"

namespace {

// Searched without regard to case. FindReferral takes the rest of the line after the first
// occurrence.
constexpr const char* kReferralMark = " Whois Server:";

// Phrases of replies that say the service does not know the name.
constexpr const char* kNoMatchPhrases[] = {
    "No match for ",
    "No match found for ",
    "no entries found",
    "Invalid/Unsupported whois name check for",
    "is not registered here.",
    "Can't get information on non-local domain",
};

using util::Trim;

// Finds `what` in `text` without regard to ASCII case.
size_t FindNoCase(const std::string& text, const std::string& what) {
  // The predicate folds ASCII letters only. The cast to unsigned char keeps bytes of 0x80 and
  // above valid for std::tolower. The iterator difference gives the offset of the first match.
  auto it = std::search(text.begin(), text.end(), what.begin(), what.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                    std::tolower(static_cast<unsigned char>(b)); });
  return it == text.end() ? std::string::npos : static_cast<size_t>(it - text.begin());
}

// True for an empty word as well, so empty words skip the IDNA conversion.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string WhoisResult::StatusLine() const {
  // The seconds are formatted with three decimals, e.g. 0.1254 gives "0.125".
  return StrFormat("%s (%s seconds)", retrieved ? "Successfully Retrieved Whois" : "Failed to Retrieve Whois",
                   StrFormat("%.3f", seconds).c_str());
}

CWhoIs::CWhoIs(WhoisConfig config) : config_(std::move(config)) {}

namespace {

// libidn2 is loaded at the first name that is not ASCII.
#define LW_IDN2_FUNCTIONS(X) X(idn2_to_ascii_8z) X(idn2_strerror) X(idn2_free)
LW_LIBRARY_API(Idn2Api, LW_IDN2_FUNCTIONS);

constexpr platform::LibraryInfo kIdn2 = {"the domain name library", LOOKWISE_SONAME_IDN2, "LOOKWISE_LIBIDN2",
                                         "libidn2-0", "to look up names that are not ASCII"};

}  // namespace

util::StatusOr<std::string> CWhoIs::PrepareQuery(const std::string& typed) {
  std::string query;
  const std::string trimmed = Trim(typed);
  // Any byte below 0x20, or DEL, rejects the whole query, so a CR or LF can never add a second
  // line to the request. UTF-8 bytes of 0x80 and above pass.
  for (char c : trimmed) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      return util::Status::InvalidArgument("The query holds a line break or a control character; it is not sent.");
    }
  }
  // Word by word, so that a query such as "domain bücher.example" keeps
  // its keyword and sends the name in its ASCII form.
  size_t pos = 0;
  // The `<=` lets an empty query yield one empty word and so "". Runs of blanks give empty words
  // that are kept, e.g. "a  b" becomes "a", "", "b" and is rebuilt as "a  b".
  while (pos <= trimmed.size()) {
    size_t end = trimmed.find(' ', pos);
    if (end == std::string::npos) end = trimmed.size();
    std::string word = trimmed.substr(pos, end - pos);
    if (!IsAscii(word)) {
      // The library is loaded only when a word needs it. If it cannot be loaded, its status is
      // returned and nothing is sent.
      util::StatusOr<const Idn2Api*> loaded = platform::LoadOnce<Idn2Api>(kIdn2);
      if (!loaded.ok()) return loaded.status();
      const Idn2Api& idn2 = **loaded;
      char* ascii = nullptr;
      int rc = idn2.idn2_to_ascii_8z(word.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
      if (rc != IDN2_OK) {
        // Transitional processing is tried only when nontransitional processing returns an error.
        rc = idn2.idn2_to_ascii_8z(word.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
      }
      if (rc != IDN2_OK) {
        return util::Status::InvalidArgument(StrFormat("\"%s\" has no ASCII form: %s", word.c_str(), idn2.idn2_strerror(rc)));
      }
      // The text is copied into `word` before the library's buffer is freed.
      word = ascii;
      idn2.idn2_free(ascii);
    }
    query += word;
    // Stopping here after the last word keeps a trailing blank off the query.
    if (end == trimmed.size()) break;
    query += ' ';
    pos = end + 1;
  }
  return query;
}

// For example, the line "   Registrar WHOIS Server: whois.example.net\r\n" matches the mark
// ignoring case, and trimming the text up to the CR gives "whois.example.net".
std::string CWhoIs::FindReferral(const std::string& reply) {
  const size_t mark = FindNoCase(reply, kReferralMark);
  if (mark == std::string::npos) return {};
  const size_t from = mark + std::string(kReferralMark).size();
  const size_t end = reply.find_first_of("\r\n", from);
  if (end == std::string::npos) return {};
  return Trim(reply.substr(from, end - from));
}

bool CWhoIs::IsNoMatch(const std::string& reply) {
  // Unlike the referral mark, the phrases match with case, anywhere in the reply.
  return std::any_of(std::begin(kNoMatchPhrases), std::end(kNoMatchPhrases),
                     [&](const char* phrase) { return reply.find(phrase) != std::string::npos; });
}

bool CWhoIs::MayUsePort(const std::string& service) const {
  const auto& known = config_.knownServices;
  // Only an exact, case-sensitive match in either list counts.
  return std::find(known.begin(), known.end(), service) != known.end() ||
         std::find(config_.autoServers.begin(), config_.autoServers.end(), service) != config_.autoServers.end();
}

CWhoIs::eRequest CWhoIs::DoRequest(const std::string& service, const std::string& query, bool fromReferral,
                                  std::string& reply) {
  // Each call logs its header first, so cycles and failures are also recorded under a header.
  StrAppendFormat(output_, "\r\nWhois: %s, using Service: %s", query.c_str(), service.c_str());
  // The check comes before the mark, so a service is asked at most once per lookup. The key is the
  // exact service text.
  if (visited_.count(service)) {
    output_ += "\r\nAlready queryed this service, canceling search to avoid infinite cycle";
    return eRequest::kCycle;
  }
  visited_[service] = "1";

  std::string failure;
  if (query.empty()) {
    failure = "No Query Provided";
  } else {
    // The user's own choice and the configured lists may name a port; a
    // server's referral may not send the request anywhere but port 43.
    std::string host;
    int port = 43;
    // With a port not allowed, a "host:port" referral makes SplitWhoisService return false, which
    // is reported as "Bad host lookup."
    if (!SplitWhoisService(service, !fromReferral || MayUsePort(service), host, port)) {
      failure = "Bad host lookup.\r\n";
    } else {
      platform::TcpClient client(config_.limits);
      if (!client.Connect(host, port).ok()) {
        switch (client.FailedStep()) {
          case platform::eTcpStep::kResolve: failure = "Bad host lookup.\r\n"; break;
          case platform::eTcpStep::kCreate: failure = "Socket Creation Failure.\r\n"; break;
          default: failure = "Socket Connection Failure.\r\n"; break;
        }
      } else if (!client.SendAll(query + "\r\n").ok()) {
        failure = "Socket Sending Failure\r\n";
      } else if (!client.ReceiveAll(reply, 8192).ok()) {
        failure = client.FailedStep() == platform::eTcpStep::kTimeout
                      ? "Socket Receiving Time-out: the reply did not end in time\r\n"
                      : "Socket Receiving Failure\r\n";
      }
    }
  }
  if (!failure.empty()) {
    // Clearing the reply keeps any partly received text away from the caller's referral search.
    reply.clear();
    output_ += "\r\nRequest Failed: " + failure;
    return eRequest::kFailed;
  }
  const bool empty = reply.empty();
  // The placeholder is shown, but kEmpty still tells Lookup that nothing came back.
  if (empty) reply = "No Results were found.";
  // Tabs become blanks, so columns that servers align with them stay apart.
  CCleanupText::CleanUp(reply, true);
  output_ += "\r\n" + reply;
  return empty ? eRequest::kEmpty : eRequest::kReply;
}

WhoisResult CWhoIs::Lookup(const std::string& typed, const std::string& service) {
  const auto start = std::chrono::steady_clock::now();
  WhoisResult result;
  // Output and visited services are reset per lookup, so the cycle check spans the first request,
  // referrals and every automatic attempt.
  output_.clear();
  visited_.clear();
  output_ += "\r\n";
  result.automatic = CWhoisSettings::IsAutoSelect(service);

  util::StatusOr<std::string> prepared = PrepareQuery(typed);
  const bool usable = prepared.ok();
  const std::string& query = *prepared;
  size_t attempt = 0;
  // With an empty automatic list the service asked is "".
  std::string current = result.automatic ? (config_.autoServers.empty() ? "" : config_.autoServers[0]) : Trim(service);

  bool retrieved = false;
  if (!usable) {
    output_ += "\r\nRequest Failed: " + prepared.status().message();
  } else {
    for (;;) {
      std::string reply;
      eRequest r = DoRequest(current, query, false, reply);
      // Only a reply with content counts as retrieved.
      retrieved = r == eRequest::kReply;
      // A failure or a cycle ends the whole lookup, including the automatic walk.
      if (r == eRequest::kFailed || r == eRequest::kCycle) break;
      std::string next = FindReferral(reply);
      if (!next.empty()) {
        output_ += ", whois redirection...";
        std::string second;
        eRequest r2 = DoRequest(next, query, true, second);
        // An empty or failed referral marks the lookup as not retrieved, although the first reply
        // arrived. On a cycle, the first reply and its status stand.
        if (r2 == eRequest::kFailed || r2 == eRequest::kEmpty) retrieved = false;
        if (r2 == eRequest::kFailed) break;
        if (r2 != eRequest::kCycle) reply = second;
      }
      // Only the automatic walk goes on, and only when the reply, the referral's if there was one,
      // says no match.
      if (!result.automatic || !IsNoMatch(reply)) break;
      output_ += ", no match trying next...";
      reply.clear();
      retrieved = false;
      // `attempt` indexes the servers tried. With 8 servers, attempts 0 to 7 run and the increment
      // to 8 ends the walk.
      if (++attempt >= config_.autoServers.size()) {
        output_ += "\r\nno match: couldn't locate your requested domain.";
        break;
      }
      current = config_.autoServers[attempt];
    }
  }
  result.retrieved = retrieved;
  result.output = std::move(output_);
  // Cleared after the move, so the member is certainly empty again.
  output_.clear();
  // The time covers every request of the lookup.
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}
