// The tool roles of the real program: /Analysis on an index it built
// itself, and /WhoIs against servers on loopback ports named in the
// settings.
#include <gtest/gtest.h>

#include <fstream>

#include "WhoisServer.h"
#include "common/RunProgram.h"
#include "common/TestDb.h"
#include "platform/Registry.h"
#include "tools/ChartModel.h"
#include "tools/WhoisSettings.h"

namespace {

using testprog::Outcome;
using testprog::RunLookwise;
using whoistest::WhoisServer;

// True when part occurs anywhere in text.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test runs the real program with its own temporary home. Store() opens the settings file
// kept under that home, so the test can read what the program saved and plant values for it.
class ToolsProcess : public ::testing::Test {
 protected:
  Outcome Run(const std::vector<std::string>& args) { return RunLookwise(args, home_.Dir()); }
  platform::RegistryStore Store() { return platform::RegistryStore(home_.Dir() + "config/Quenwick/registry"); }
  testdb::TempHome home_;
};

TEST_F(ToolsProcess, AnalysisDrawsRemembersAndWritesPictures) {
  const std::string docs = home_.Dir() + "docs/";
  std::filesystem::create_directories(docs);
  // Four files with the same text: three .txt files and one .py file.
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.py"}) std::ofstream(docs + name) << "kangaroo words\n";
  // The folder must be added as an index path and reindexed before /Analysis has data.
  ASSERT_EQ(Run({"/Paths", "add", docs}).exitCode, 0);
  Outcome reindex = Run({"/Reindex", docs});
  ASSERT_EQ(reindex.exitCode, 0) << reindex.err;

  Outcome tsv = Run({"/Analysis", "--what", "quantity", "--format", "tsv"});
  ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
  // Quantity as TSV is one "extension, tab, count" row per type, highest count first.
  EXPECT_EQ(tsv.out, ".txt\t3\n.py\t1\n");

  // Without --what the chart chosen last is shown again; without a
  // terminal the bars take 80 columns.
  Outcome bars = Run({"/Analysis"});
  ASSERT_EQ(bars.exitCode, 0) << bars.err;
  // The output starts with the chart title, a one-line description and a blank line.
  EXPECT_EQ(bars.out.rfind("Files Quantity\nThis Graph shows the most common types of files on your computer.\n\n", 0),
            0u)
      << bars.out;
  EXPECT_TRUE(Has(bars.out, "\n.txt (3) ")) << bars.out;
  EXPECT_TRUE(Has(bars.out, "\nGenerated in ")) << bars.out;
  EXPECT_FALSE(Has(bars.err, "Please Wait")) << "no progress text without a terminal";
  std::string what;
  // The title of the chart last shown is saved under "What". That is how the plain /Analysis run
  // chose Files Quantity.
  ASSERT_TRUE(Store().GetString(CDlgChart::kSettingsKey, "What", &what));
  EXPECT_EQ(what, "Files Quantity");

  const std::string picture = home_.Dir() + "chart.svg";
  Outcome svg = Run({"/Analysis", "--what", "partitions", "--svg", picture});
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  // With --svg the chart goes to the file and nothing goes to standard output.
  EXPECT_EQ(svg.out, "");
  const std::string drawn = testfiles::ReadFile(picture);
  EXPECT_TRUE(Has(drawn, ">Partitions Size (Records)</text>")) << drawn;
  EXPECT_TRUE(Has(drawn, "ftsWordCount_k (")) << drawn;

  // The Documents domain keeps .txt and leaves out .py.
  Outcome domain = Run({"/Analysis", "--domain", "Documents", "--what", "size", "--format", "json"});
  ASSERT_EQ(domain.exitCode, 0) << domain.err;
  EXPECT_TRUE(Has(domain.out, "\"header\":\"Files Size\"")) << domain.out;
  EXPECT_TRUE(Has(domain.out, "\"domain\":\"Documents\"")) << domain.out;
  EXPECT_FALSE(Has(domain.out, "\".py\"")) << domain.out;

  // An unknown chart, format or domain, or a stray argument, is a usage error (2).
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"/Analysis", "--what", "pie"}, {"/Analysis", "--format", "xml"}, {"/Analysis", "--domain", "Nope"},
           {"/Analysis", "extra"}}) {
    Outcome run = Run(bad);
    EXPECT_EQ(run.exitCode, 2) << bad.back() << ": " << run.err;
  }

  // A remembered choice the program does not know is reported, not guessed.
  ASSERT_TRUE(Store().SetString(CDlgChart::kSettingsKey, "What", "Pie Chart").ok());
  // The unknown saved title is a run-time failure (1), not a usage error.
  Outcome unknown = Run({"/Analysis"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_TRUE(Has(unknown.err, "CDlgChart::_Refresh() Error: Unknown [What]")) << unknown.err;
}

TEST_F(ToolsProcess, WhoIsWalksTheConfiguredServersAndCleansTheirText) {
  // The first auto server always answers with a no-match line, and the second with a record.
  WhoisServer none(WhoisServer::Always("No match for \"X.EXAMPLE\".\r\n"));
  // The second reply holds a two-byte UTF-8 control character and a lone 0xFF byte. Both must be
  // made visible in the output.
  WhoisServer knows(WhoisServer::Always("Domain Name: X.EXAMPLE\r\nNote: \xC2\x9B" "2J and \xff\r\n"));
  // AutoServers is a comma-separated list, walked in the order given.
  ASSERT_TRUE(Store().SetString(CWhoisSettings::kKey, "AutoServers", none.Name() + "," + knows.Name()).ok());

  Outcome run = Run({"/WhoIs", "x.example"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "Whois: x.example, using Service: " + none.Name() + "\n")) << run.out;
  EXPECT_TRUE(Has(run.out, ", no match trying next...\n")) << run.out;
  // Server text reaches the terminal only with its controls made visible.
  EXPECT_TRUE(Has(run.out, "Note: \\u009b2J and \\xff\n")) << run.out;
  EXPECT_FALSE(Has(run.out, "\xC2\x9B"));
  // Takes the output from the last success line, which ends with the elapsed seconds.
  const std::string last = run.out.substr(run.out.rfind("Successfully Retrieved Whois ("));
  EXPECT_TRUE(Has(last, " seconds)\n")) << run.out;

  // --service asks that one service and is remembered for the next run.
  const std::string closed = whoistest::ClosedPort();
  // A closed port gives a connection failure and exit code 1.
  Outcome failed = Run({"/WhoIs", "x.example", "--service", closed});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(Has(failed.out, "Request Failed: Socket Connection Failure.\n")) << failed.out;
  EXPECT_TRUE(Has(failed.out, "Failed to Retrieve Whois (")) << failed.out;
  // With no --service, the service saved by the previous run is used again.
  Outcome again = Run({"/WhoIs", "y.example"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(Has(again.out, "using Service: " + closed)) << again.out;

  CWhoisSettings s;
  auto store = Store();
  s.Load(store);
  // The history is kept newest first.
  EXPECT_EQ(s.history, (std::vector<std::string>{"y.example", "x.example"}));
  // --service with no value is a usage error (2).
  EXPECT_EQ(Run({"/WhoIs", "x.example", "--service"}).exitCode, 2);
}

}  // namespace
