// The analysis charts on a small index of both engines: each kind's bars,
// order, labels and header, the group filter, the partitions, the
// "Please Wait..." repaint and the footers; and what the writers make of
// a chart.
#include <gtest/gtest.h>

#include <sstream>

#include "common/NewIndex.h"
#include "common/TestDb.h"
#include "db/AdoDb.h"
#include "tools/ChartModel.h"
#include "tools/ChartOutput.h"
#include "util/Format.h"

namespace {

using testdb::EngineTest;

class Chart : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(testdb::OpenNewIndex(db_, Conn()));
    // Three text files, two PDFs and one file of an extension the table
    // does not know.
    struct Row {
      const char* ext;
      int sizeKB;
      int distinct;
    };
    // Sums behind the labels: .txt sizes 1000000+200000+34567 = 1,234,567 and .pdf 5+5 = 10; word
    // counts .txt 10+20+30 = 60 and .pdf 500+500 = 1,000. The null row becomes f6.zzz.
    const Row rows[] = {{".txt", 1000000, 10}, {".txt", 200000, 20}, {".txt", 34567, 30},
                        {".pdf", 5, 500},      {".pdf", 5, 500},     {nullptr, 1, 1}};
    int n = 0;
    for (const Row& r : rows) {
      // Kept only for the row without an extension, which has no Extension lookup; its bar carries
      // an empty name, as in " (1)".
      int extId = 99999;
      if (r.ext) {
        // Fails the setup if the new index lacks the extension in its table.
        ASSERT_TRUE(db_.QueryOneInt(StrFormat("SELECT ExtID FROM Extension WHERE ExtText='%s'", r.ext), extId));
      }
      // SizeBytes and SizeKB both get sizeKB, and both word columns get distinct; file names run
      // f1 to f6.
      ASSERT_TRUE(db_.Exec_NoRowCt(StrFormat("INSERT INTO Uri(PathID,UriExtText,ExtID,SizeBytes,SizeKB,"
                                             "IdxWords_SumCt,IdxWords_Distinct,FtsAppID) "
                                             "VALUES(1,'f%d%s',%d,%d,%d,%d,%d,0)",
                                             ++n, r.ext ? r.ext : ".zzz", extId, r.sizeKB, r.sizeKB, r.distinct,
                                             r.distinct)))
          << db_.LastStatus().message();
    }
  }

  std::vector<std::string> Labels(const ChartView& v) {
    std::vector<std::string> out;
    for (const ChartBar& b : v.bars) out.push_back(b.label);
    return out;
  }

  // Opens a new chart, filtered by the domain when one is given, and refreshes the named kind;
  // failures are reported but not fatal, so the view may then be empty.
  ChartView Build(const std::string& what, const ChartDomain* domain = nullptr) {
    CDlgChart chart(db_);
    util::Status opened = chart.Open(domain);
    EXPECT_TRUE(opened.ok()) << opened.message();
    ChartView view;
    util::Status built = chart.Refresh(what, view);
    EXPECT_TRUE(built.ok()) << built.message();
    return view;
  }

  MAdoDb db_;
};

TEST_P(Chart, EachKindHasItsHeaderOrderAndLabels) {
  struct Case {
    const char* what;
    const char* header;
    std::vector<std::string> labels;
  };
  // Bars are ordered by value, largest first, which puts .pdf ahead under Index Size; counts are
  // printed with thousands separators.
  const Case cases[] = {
      {"Files Quantity", "Files Quantity", {".txt (3)", ".pdf (2)", " (1)"}},
      {"Files Size", "Files Size", {".txt (1,234,567)", ".pdf (10)", " (1)"}},
      {"Index Size", "Index Size (Records)", {".pdf (1,000)", ".txt (60)", " (1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChartView v = Build(c.what);
    EXPECT_EQ(v.header, c.header);
    EXPECT_EQ(Labels(v), c.labels);
    EXPECT_EQ(v.description, ChartDescription(ChartKindFromName(c.what)));
    for (const ChartBar& b : v.bars) EXPECT_EQ(b.colour, 2);
  }
  // The bar value is the plain sum, without the formatting of its label.
  EXPECT_DOUBLE_EQ(Build("Files Size").bars[0].value, 1234567);
}

TEST_P(Chart, PartitionsAreCountedLargestFirst) {
  // Words and their counts: three rows in "k", one in "0", 1,200 in "z".
  int fileId = 0;
  ASSERT_TRUE(db_.QueryOneInt("SELECT MIN(FileID) FROM Uri", fileId));
  std::vector<std::string> words = {"k1", "k2", "k3", "7up"};
  for (int i = 0; i < 1200; ++i) words.push_back(StrFormat("z%d", i));
  ASSERT_TRUE(db_.BeginTrans());
  for (const std::string& w : words)
    ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO FtsWord(WordText) VALUES('" + w + "')")) << db_.LastStatus().message();
  ASSERT_TRUE(db_.CommitTrans());
  for (const char* p : {"k", "z", "0"}) {
    // The "0" partition takes the word that starts with a digit, so its pattern is "7%" rather
    // than "0%".
    const std::string like = *p == '0' ? "7%" : std::string(p) + "%";
    // One row per matching word with UseCt 1, so each partition's record count equals its word
    // count: z 1,200, k 3, 0 1.
    ASSERT_TRUE(db_.Exec_NoRowCt(StrFormat("INSERT INTO ftsWordCount_%s(WordID,FileID,UseCt) SELECT WordID,%d,1 "
                                           "FROM FtsWord WHERE WordText LIKE '%s'",
                                           p, fileId, like.c_str())))
        << db_.LastStatus().message();
  }
  ChartView v = Build("Storage Partitions Size");
  EXPECT_EQ(v.header, "Partitions Size (Records)");
  // Partitions without rows still get a bar, valued 0 and sorted after the filled ones.
  ASSERT_EQ(v.bars.size(), 27u);
  EXPECT_EQ(v.bars[0].label, "ftsWordCount_z (1,200)");
  EXPECT_EQ(v.bars[1].label, "ftsWordCount_k (3)");
  EXPECT_EQ(v.bars[2].label, "ftsWordCount_0 (1)");
  EXPECT_EQ(v.bars[26].value, 0);
}

TEST_P(Chart, GroupFilterAndAGroupWithoutExtensions) {
  // The lookup ignores case: "documents" finds the group, whose name comes back as stored.
  util::StatusOr<ChartDomain> found = CDlgChart::FindDomain(db_, "documents");
  ASSERT_TRUE(found.ok()) << found.status().message();
  const ChartDomain docs = *found;
  EXPECT_EQ(docs.name, "Documents");
  // The filter drops the row without a known extension, leaving two bars.
  EXPECT_EQ(Labels(Build("Files Quantity", &docs)), (std::vector<std::string>{".txt (3)", ".pdf (2)"}));

  // A group's number, given as text, finds the same group with the same extensions.
  util::StatusOr<ChartDomain> byNumber = CDlgChart::FindDomain(db_, std::to_string(docs.id));
  ASSERT_TRUE(byNumber.ok()) << byNumber.status().message();
  EXPECT_EQ(byNumber->extIds.size(), docs.extIds.size());

  // A group without extensions opens without the filter.
  ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO DomainGroup(Grp,Inc) VALUES('Nothing Yet',1)"));
  found = CDlgChart::FindDomain(db_, "Nothing Yet");
  ASSERT_TRUE(found.ok()) << found.status().message();
  const ChartDomain empty = *found;
  EXPECT_TRUE(empty.extIds.empty());
  CDlgChart chart(db_);
  ASSERT_TRUE(chart.Open(&empty).ok());
  EXPECT_FALSE(chart.Filtered());
  // Unfiltered, so all three bars come back, including the one without a known extension.
  EXPECT_EQ(Labels(Build("Files Quantity", &empty)).size(), 3u);

  found = CDlgChart::FindDomain(db_, "No Such Group");
  EXPECT_FALSE(found.ok());
  // The error for an unknown group names an existing one, here Documents.
  EXPECT_NE(found.status().message().find("Documents"), std::string::npos) << found.status().message();
}

TEST_P(Chart, RefreshShowsPleaseWaitFirstAndEndsWithTheFooters) {
  CDlgChart chart(db_);
  ASSERT_TRUE(chart.Open(nullptr).ok());
  std::vector<ChartView> painted;
  ChartView v;
  // The paint callback runs once, with the "Please Wait..." view and no bars, before the final
  // view is filled in.
  ASSERT_TRUE(chart.Refresh("Files Quantity", v, [&](const ChartView& p) { painted.push_back(p); }).ok());
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].header, "Please Wait...");
  EXPECT_TRUE(painted[0].bars.empty());

  ASSERT_EQ(v.footers.size(), 3u);
  EXPECT_EQ(v.footers[0].text, "");
  EXPECT_FALSE(v.footers[0].bold);
  // The timing footer uses two decimals of the same seconds value stored in the view.
  EXPECT_EQ(v.footers[1].text, StrFormat("Generated in %.2f Seconds", v.seconds));
  EXPECT_TRUE(v.footers[1].bold);
  EXPECT_EQ(v.footers[2].text, " ");
  EXPECT_TRUE(v.footers[2].bold);

  // An unknown kind name fails with this fixed message.
  util::Status unknown = chart.Refresh("Pie Chart", v);
  EXPECT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.message(), "CDlgChart::_Refresh() Error: Unknown [What]");
}

LW_BOTH_ENGINES(Chart);

// Values 800, 400 and 1 test the scaling; the middle name holds markup characters, a control byte
// and a byte that is not valid UTF-8, to test how each writer treats them.
ChartView SampleView() {
  ChartView v;
  v.header = "Files Quantity";
  v.description = ChartDescription(eChartKind::kFilesQuantity);
  v.bars = {{".txt", 800, ".txt (800)"}, {"a<b>&\x1b\xff", 400, "a<b>&\x1b\xff (400)"}, {".pdf", 1, ".pdf (1)"}};
  v.footers = {{"", false}, {"Generated in 0.01 Seconds", true}, {" ", true}};
  return v;
}

TEST(ChartOutput, BarsAreScaledToTheWidthAndNamesMadeSafe) {
  std::ostringstream out;
  WriteChartBars(out, SampleView(), 60);
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Files Quantity");
  // The raw control byte never reaches the text output; unreadable bytes are written as \x
  // escapes, while markup characters stay as they are.
  EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
  EXPECT_NE(out.str().find("a<b>&\\x1b\\xff (400)"), std::string::npos) << out.str();
  // Each bar line fits; the largest bar fills the width, half the value
  // draws half the bar, and a small value still shows.
  auto columns = [](const std::string& s) {
    size_t n = 0;
    // Counts the bytes that are not UTF-8 continuation bytes, that is one per character.
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
  };
  auto blocks = [](const std::string& s) {
    size_t n = 0;
    // The block character takes three bytes in UTF-8, hence the step of 3.
    for (size_t p = 0; (p = s.find("█", p)) != std::string::npos; p += 3) ++n;
    return n;
  };
  std::vector<std::string> bars;
  for (const std::string& l : lines)
    if (l.find(" (") != std::string::npos && l.find("Graph") == std::string::npos) bars.push_back(l);
  ASSERT_EQ(bars.size(), 3u);
  for (const std::string& b : bars) EXPECT_LE(columns(b), 59u) << b;
  // The largest bar fills the width less one column: 60 − 1 = 59.
  EXPECT_EQ(columns(bars[0]), 59u);
  // 400 is half of 800; one block of rounding is allowed.
  EXPECT_NEAR(static_cast<double>(blocks(bars[1])), blocks(bars[0]) / 2.0, 1.0);
  // A value of 1 still draws at least one column beyond its label.
  EXPECT_GT(columns(bars[2]), columns(std::string(".pdf (1)")));
  EXPECT_EQ(lines.back(), " ");
}

TEST(ChartOutput, ScriptFormsAndPicture) {
  std::ostringstream tsv, json;
  WriteChartTsv(tsv, SampleView());
  // One name, tab and value per bar, with no header or footers; the control byte is escaped, but
  // the 0xFF byte is written unchanged.
  EXPECT_EQ(tsv.str(), ".txt\t800\na<b>&\\x1b\xff\t400\n.pdf\t1\n");
  WriteChartJson(json, SampleView(), "Documents");
  EXPECT_NE(json.str().find("\"domain\":\"Documents\",\"bars\":[{\"name\":\".txt\",\"value\":800,"
                            "\"label\":\".txt (800)\"}"),
            std::string::npos)
      << json.str();
  EXPECT_EQ(json.str().find('\xff'), std::string::npos);

  const std::string svg = ChartSvg(SampleView());
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_NE(svg.find(">.txt (800)</text>"), std::string::npos);
  // Markup characters become entities, and the control byte and the 0xFF byte are each replaced by
  // the same three-byte sequence.
  EXPECT_NE(svg.find("a&lt;b&gt;&amp;\xEF\xBF\xBD\xEF\xBF\xBD (400)"), std::string::npos) << svg;
  EXPECT_NE(svg.find("font-weight=\"bold\">Generated in 0.01 Seconds"), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

}  // namespace
