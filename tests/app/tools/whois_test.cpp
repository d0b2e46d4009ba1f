// The whois lookup against servers started on loopback ports: replies,
// referrals (and the cycles they can make), the automatic walk over the
// no-match phrases, every failure, and what is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "WhoisServer.h"
#include "common/TestDb.h"
#include "platform/Registry.h"
#include "tools/WhoIs.h"
#include "tools/WhoisSettings.h"

namespace {

using whoistest::ClosedPort;
using whoistest::WhoisServer;

// True when part occurs anywhere in text.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts non-overlapping occurrences by moving past each match. In "aaa", for example, "aa" is
// counted once.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t pos = 0; (pos = text.find(part, pos)) != std::string::npos; pos += part.size()) ++n;
  return n;
}

// Builds a lookup config with 2-second connect and read limits, so a broken server ends a test
// quickly. The lists hold the automatic walk and any extra services a referral may go to.
WhoisConfig Config(std::vector<std::string> autoServers = {}, std::vector<std::string> known = {}) {
  WhoisConfig c;
  c.autoServers = std::move(autoServers);
  c.knownServices = std::move(known);
  c.limits.connectTimeoutMs = 2000;
  c.limits.readTimeoutMs = 2000;
  return c;
}

TEST(WhoIs, OneServiceSendsTheQueryLineAndShowsTheReply) {
  WhoisServer server(WhoisServer::Always("Domain Name: EXAMPLE.COM\r\nRegistrar:\tSomeone\x1b[31m\r\n"));
  // Surrounding spaces and the tab are trimmed, and the query is sent as one CRLF-terminated line.
  WhoisResult r = CWhoIs(Config()).Lookup("  example.com \t", server.Name());
  EXPECT_TRUE(r.retrieved) << r.output;
  EXPECT_FALSE(r.automatic);
  ASSERT_EQ(server.Queries(), std::vector<std::string>{"example.com\r\n"});
  // The output starts with two CRLFs and a header naming the query and the service, then the
  // reply.
  EXPECT_EQ(r.output.rfind("\r\n\r\nWhois: example.com, using Service: " + server.Name() + "\r\nDomain Name: EXAMPLE.COM",
                           0),
            0u)
      << r.output;
  // The reply reaches the output without its control characters.
  EXPECT_TRUE(Has(r.output, "Registrar:    Someone[31m\r\n")) << r.output;
  EXPECT_FALSE(Has(r.output, "\x1b")) << r.output;
  // The status line shows the elapsed time with exactly three decimals.
  EXPECT_TRUE(std::regex_match(r.StatusLine(), std::regex(R"(Successfully Retrieved Whois \(\d+\.\d{3} seconds\))")))
      << r.StatusLine();
}

TEST(WhoIs, ReferralIsFollowedOnceToTheRegistrarServer) {
  // The registrar's own reply carries a referral too, so it can show that only one hop is taken.
  WhoisServer registrar(WhoisServer::Always("Registrant Name: Jane Doe\r\nRegistrar WHOIS Server: elsewhere\r\n"));
  // The referral label is indented and the server name has two trailing spaces. The lookup still
  // finds it and contacts the registrar.
  WhoisServer registry(WhoisServer::Always("Domain Name: EXAMPLE.COM\r\n   Registrar Whois Server: " +
                                           registrar.Name() + "  \r\nMore: text\r\n"));
  // The registrar is named as a known service. Only then may a referral go to its port.
  WhoisResult r = CWhoIs(Config({}, {registrar.Name()})).Lookup("example.com", registry.Name());
  EXPECT_TRUE(r.retrieved) << r.output;
  // The registry's reply is shown in full, then a redirection marker, then a new header for the
  // registrar.
  EXPECT_TRUE(Has(r.output, "More: text\r\n, whois redirection...\r\nWhois: example.com, using Service: " +
                                registrar.Name() + "\r\nRegistrant Name: Jane Doe"))
      << r.output;
  EXPECT_EQ(registrar.Queries(), std::vector<std::string>{"example.com\r\n"});
  // The second reply's referral is not followed.
  EXPECT_EQ(CountOf(r.output, "whois redirection"), 1u) << r.output;
  EXPECT_FALSE(Has(r.output, "using Service: elsewhere")) << r.output;
}

TEST(WhoIs, ReferralsThatCannotBeFollowed) {
  WhoisServer target(WhoisServer::Always("should never be asked"));
  struct Case {
    const char* what;
    std::function<std::string(const std::string& self)> reply;
    std::vector<std::string> known;
    const char* expected;  // in the output; "" for none
    bool retrieved;
  };
  // The cases cover three referrals: one pointing back to the server asked, one on a last line
  // with no line end, and one to a port the settings do not name.
  const Case cases[] = {
      {"back to the service asked", [](const std::string& self) { return "x Whois Server: " + self + "\r\n"; },
       {}, "\r\nAlready queryed this service, canceling search to avoid infinite cycle", true},
      {"on the last line without a line end",
       [&](const std::string&) { return "Domain: x\r\nRegistrar Whois Server: " + target.Name(); },
       {target.Name()}, "", true},
      {"to a port the settings do not name",
       [&](const std::string&) { return "Registrar Whois Server: " + target.Name() + "\n"; }, {},
       "\r\nRequest Failed: Bad host lookup.\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string self;
    // The reply needs the server's own name, which exists only after construction. So self is
    // captured by reference and filled in afterwards.
    WhoisServer server([&](const std::string&) { return c.reply(self); });
    self = server.Name();
    WhoisResult r = CWhoIs(Config({}, c.known)).Lookup("example.com", server.Name());
    EXPECT_EQ(r.retrieved, c.retrieved) << r.output;
    // An empty expected text means that no redirection may appear at all.
    if (*c.expected) {
      EXPECT_TRUE(Has(r.output, c.expected)) << r.output;
    } else {
      EXPECT_FALSE(Has(r.output, "whois redirection")) << r.output;
    }
    // In each case the server asked is contacted just once, so a referral back to itself is not
    // followed.
    EXPECT_EQ(server.Connections(), 1);
  }
  // The target never received a connection in any case.
  EXPECT_EQ(target.Connections(), 0);
}

TEST(WhoIs, AutomaticWalkMovesOnAtEveryNoMatchPhrase) {
  const char* phrases[] = {"No match for \"X.COM\".", "No match found for x.com", "%% no entries found",
                           "Invalid/Unsupported whois name check for x.com", "x.com is not registered here.",
                           "Can't get information on non-local domain x.com"};
  std::vector<std::unique_ptr<WhoisServer>> servers;
  std::vector<std::string> names;
  for (const char* p : phrases) {
    // One server for each of the six no-match phrases, placed before the server that knows the
    // name.
    servers.push_back(std::make_unique<WhoisServer>(WhoisServer::Always(std::string(p) + "\r\n")));
    names.push_back(servers.back()->Name());
  }
  WhoisServer knows(WhoisServer::Always("Domain Name: X.COM\r\n"));
  names.push_back(knows.Name());
  WhoisServer never(WhoisServer::Always("not reached"));
  names.push_back(never.Name());

  // kAutoSelect walks autoServers in order. It stops at the first reply with none of the no-match
  // phrases, so the last server is never reached.
  WhoisResult r = CWhoIs(Config(names)).Lookup("x.com", CWhoisSettings::kAutoSelect);
  EXPECT_TRUE(r.automatic);
  EXPECT_TRUE(r.retrieved) << r.output;
  // One "trying next" note for each of the six phrase servers.
  EXPECT_EQ(CountOf(r.output, ", no match trying next..."), 6u) << r.output;
  EXPECT_TRUE(Has(r.output, "using Service: " + knows.Name() + "\r\nDomain Name: X.COM")) << r.output;
  for (const auto& s : servers) EXPECT_EQ(s->Connections(), 1);
  EXPECT_EQ(never.Connections(), 0);
}

TEST(WhoIs, AutomaticWalkEndsAfterTheLastServer) {
  WhoisServer a(WhoisServer::Always("No match for \"X\".\r\n")), b(WhoisServer::Always("no entries found\r\n"));
  // An empty service also starts the automatic walk.
  WhoisResult r = CWhoIs(Config({a.Name(), b.Name()})).Lookup("x.com", "");
  EXPECT_FALSE(r.retrieved);
  // When every server reports no match, the output ends with the final "couldn't locate" text.
  const std::string end = ", no match trying next...\r\nno match: couldn't locate your requested domain.";
  ASSERT_GE(r.output.size(), end.size());
  EXPECT_EQ(r.output.substr(r.output.size() - end.size()), end) << r.output;
  EXPECT_TRUE(std::regex_match(r.StatusLine(), std::regex(R"(Failed to Retrieve Whois \(\d+\.\d{3} seconds\))")));
}

TEST(WhoIs, FailuresEndTheLookupWithTheirText) {
  // The server built with true leads to a receive time-out, while the other one answers with
  // nothing.
  WhoisServer silent(WhoisServer::Always(""), true);
  WhoisServer empty(WhoisServer::Always(""));
  WhoisServer next(WhoisServer::Always("not reached"));
  const std::string closed = ClosedPort();
  struct Case {
    std::string service;
    const char* failure;
  };
  const Case cases[] = {
      {closed, "\r\nRequest Failed: Socket Connection Failure.\r\n"},
      {silent.Name(), "\r\nRequest Failed: Socket Receiving Time-out: the reply did not end in time\r\n"},
      {empty.Name(), "\r\nNo Results were found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    WhoisConfig config = Config({c.service, next.Name()});
    // The read limit is cut to 1 second. The whole case must still end within 30 seconds.
    config.limits.readTimeoutMs = 1000;
    const auto start = std::chrono::steady_clock::now();
    WhoisResult r = CWhoIs(config).Lookup("example.com", "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(r.retrieved) << r.output;
    EXPECT_TRUE(Has(r.output, c.failure)) << r.output;
    // A failure is no "no match": the walk stops there.
    EXPECT_EQ(next.Connections(), 0);
  }
}

TEST(WhoIs, QueriesThatAreNotSent) {
  WhoisServer server(WhoisServer::Always("reply"));
  struct Case {
    const char* query;
    const char* failure;
  };
  const Case cases[] = {
      {"   ", "\r\nWhois: , using Service: " "%s" "\r\nRequest Failed: No Query Provided"},
      {"example.com\r\nsecond command", "Request Failed: The query holds a line break or a control character"},
      {"exa\x01mple.com", "Request Failed: The query holds a line break or a control character"},
      {"example.com\x7f", "Request Failed: The query holds a line break or a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    WhoisResult r = CWhoIs(Config()).Lookup(c.query, server.Name());
    EXPECT_FALSE(r.retrieved);
    std::string failure = c.failure;
    if (size_t at = failure.find("%s"); at != std::string::npos) failure.replace(at, 2, server.Name());
    EXPECT_TRUE(Has(r.output, failure)) << r.output;
  }
  // None of the refused queries opened a connection.
  EXPECT_EQ(server.Connections(), 0);
}

TEST(WhoIs, InternationalNamesAreSentInTheirAsciiForm) {
  WhoisServer server(WhoisServer::Always("ok\r\n"));
  // A non-ASCII label is sent in its "xn--" ASCII form.
  WhoisResult r = CWhoIs(Config()).Lookup("bücher.example", server.Name());
  EXPECT_TRUE(r.retrieved) << r.output;
  // A keyword before the name stays as typed.
  CWhoIs(Config()).Lookup("domain MÜNCHEN.example", server.Name());
  EXPECT_EQ(server.Queries(),
            (std::vector<std::string>{"xn--bcher-kva.example\r\n", "domain xn--mnchen-3ya.example\r\n"}));
}

TEST(WhoisSettings, DefaultsRememberedChoiceAndHistory) {
  testdb::TempHome home;
  platform::RegistryStore store(home.Dir() + "registry");
  CWhoisSettings s;
  s.Load(store);
  // With nothing stored, the default list of eight auto servers is used and the automatic walk is
  // chosen.
  EXPECT_EQ(s.autoServers.size(), 8u);
  EXPECT_EQ(s.autoServers, CWhoisSettings::DefaultAutoServers());
  EXPECT_EQ(s.service, CWhoisSettings::kAutoSelect);
  EXPECT_EQ(s.ComboEntries().front(), " <Auto Select>");
  EXPECT_EQ(s.connectTimeoutSec, 10);

  // The stored list separates entries with ", ", and the spaces are trimmed when it is loaded.
  ASSERT_TRUE(store.SetString(CWhoisSettings::kKey, "AutoServers", "a.example, b.example:4343").ok());
  // A read time-out of 100000 loads as 300 seconds.
  ASSERT_TRUE(store.SetDword(CWhoisSettings::kKey, "ReadTimeout", 100000).ok());
  ASSERT_TRUE(s.SaveService(store, "whois.example").ok());
  // Each AddHistory call reports success, including the repeated one.
  for (const char* q : {"one.example", "two.example", "one.example"}) ASSERT_TRUE(s.AddHistory(store, q));
  for (int i = 0; i < 30; ++i) s.AddHistory(store, "q" + std::to_string(i) + ".example");

  CWhoisSettings again;
  again.Load(store);
  EXPECT_EQ(again.autoServers, (std::vector<std::string>{"a.example", "b.example:4343"}));
  EXPECT_EQ(again.readTimeoutSec, 300);
  EXPECT_EQ(again.service, "whois.example");
  ASSERT_EQ(again.history.size(), CWhoisSettings::kHistorySize);
  // After 30 more queries the history is capped at kHistorySize, newest first.
  EXPECT_EQ(again.history.front(), "q29.example");

  // The walk chosen again is stored as the combo's first entry.
  ASSERT_TRUE(again.SaveService(store, "auto").ok());
  CWhoisSettings third;
  third.Load(store);
  EXPECT_EQ(third.service, " <Auto Select>");
}

TEST(WhoisSettings, ServiceNamesAndPorts) {
  struct Case {
    const char* service;
    bool allowPort;
    bool ok;
    const char* host;
    int port;
  };
  // The default port is 43, and a port is taken only when allowed. An IPv6 host with a port needs
  // brackets, so a bare "::1" is a host alone. Port 0, 99999 and "4x" are all refused.
  const Case cases[] = {
      {"whois.example", false, true, "whois.example", 43},
      {"127.0.0.1:4343", true, true, "127.0.0.1", 4343},
      {"127.0.0.1:4343", false, false, "127.0.0.1", 43},
      {"[::1]:4343", true, true, "::1", 4343},
      {"::1", false, true, "::1", 43},
      {"host:0", true, false, "host", 43},
      {"host:99999", true, false, "host", 43},
      {"host:4x", true, false, "host", 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    std::string host;
    int port = 0;
    EXPECT_EQ(SplitWhoisService(c.service, c.allowPort, host, port), c.ok);
    // Host and port are checked only when the split succeeds.
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

}  // namespace
