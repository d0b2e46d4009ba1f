// Phrase verification of listed files on both engines (the reader kind of
// each extension comes from the index's Extension table): text files with
// and without the phrase, a phrase in the folder name, vanished files, PDF
// and docx files read through the indexer with the first-occurrence rule,
// the recorded removed rows and the progress window of long lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>
#include <atomic>
#include <sstream>
#include <filesystem>

#include "common/NewIndex.h"
#include "common/TestDb.h"
#include "db/AdoDb.h"
#include "fulltext/FullTextIndexer.h"
#include "fulltext/PstIndexer.h"
#include "readers/PstReader.h"
#include "common/ReaderFiles.h"
#include "log/LogMgr.h"
#include "text/Tokenizer.h"
#include "resultlist/ListCtrlDb2.h"
#include "search/PhraseVerify.h"
#include "util/FileHelper.h"

namespace {

class PhraseVerifyTest : public testdb::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // An engine that failed to set up leaves nothing to open; returning here keeps the index, log
    // and indexer steps from running against it.
    if (HasFatalFailure()) return;
    dir_ = home_->Dir() + "files/";
    std::filesystem::create_directories(dir_);
    log_.Init(home_->Dir() + "logs/", home_->Dir(), "LookwiseTest");
    log_.EnableAppLog();
    db_.SetLogMgr(&log_);
    // A fatal failure inside the helper only ends the helper, so the wrapper is what stops SetUp
    // when the new index cannot be opened.
    ASSERT_NO_FATAL_FAILURE(testdb::OpenNewIndex(db_, Conn()));
    indexer_.Init(&db_, &log_);
    // The buffered file types must be in place before any Verify, since each listed row is read by
    // the kind its extension maps to.
    ASSERT_TRUE(indexer_.BufferFileTypes(false));
  }
  void TearDown() override {
    // The database is closed before the base tear-down, so the engine's own clean-up runs with no
    // connection of this fixture still open.
    db_.Close();
    EngineTest::TearDown();
  }

  // Writes a file below the test folder (folders made as needed).
  std::string Write(const std::string& rel, const std::string& bytes) {
    std::string path = dir_ + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the caller lists it; binary mode keeps "\r\n" and other bytes exactly as
    // given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Docx(const std::string& rel, const std::string& paragraphs) {
    std::string path = dir_ + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A failed zip is only an expectation, so the path is still returned and the test goes on to
    // report the row it then lists.
    EXPECT_TRUE(readertest::WriteZip(
        path, {{"word/document.xml", "<?xml version=\"1.0\"?><w:document><w:body>" + paragraphs +
                                         "</w:body></w:document>"}}));
    return path;
  }
  // The text goes into one run of one paragraph unescaped, so it must not hold XML's special
  // characters.
  static std::string Para(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

  // Lists `rel` as a row; its position in the recordset is the row number
  // plus 100, so recorded rows can be told from list rows.
  void List(const std::string& rel) {
    std::string folder, name;
    CFileHelper::SplitPathFile(dir_ + rel, folder, name);
    SearchResultRow row;
    // FileID counts from 1 and Ordinal from 100 by the rows already listed: the third row gets
    // FileID 3 and Ordinal 102, the number the tests later look for in removed_.
    row.FileID = list_.Results().Count() + 1;
    row.Ordinal = list_.Results().Count() + 100;
    row.SizeKB = 1;
    row.Name = name;
    row.Folder = folder;
    row.SizeText = "1 KB";
    list_.Results().Append(row);
  }
  std::set<std::string> Names() const {
    std::set<std::string> out;
    // A set drops order and duplicates, so a name listed twice is counted once.
    for (int r = 0; r < list_.GetItemCount(); ++r) out.insert(list_.GetItemText(r, MListCtrlDb2::kColName));
    return out;
  }
  bool Verify(const std::vector<std::string>& phrases, const PhraseProgressOptions& options = {}) {
    CTextFileSearch reader;
    // A fresh reader for each call; the result says whether any row went, and ShowResults then
    // rebuilds the list from the trimmed recordset so Names and GetItemCount see it.
    const bool removed = _DelNonMatchQuotes(list_.Results(), removed_, &log_, phrases, indexer_, reader, options);
    list_.ShowResults();
    return removed;
  }
  std::string Log() {
    // Flushed first, so lines still buffered by the log reach the file that is read.
    log_.Flush();
    return testdb::ReadFile(log_.GetLogFile());
  }

  std::string dir_;
  CLogMgr log_;
  MAdoDb db_;
  CFullTextIndexer indexer_;
  MListCtrlDb2 list_;
  // Entries stay across Verify calls until a test calls RemoveAll.
  CMapIntToInt removed_{47};
};

// Ordinals run with 100, without 101, plain 102, both 103, gone 104: without.txt has both words
// but not as a phrase, gone.txt cannot be read, so 101 and 104 are recorded, while plain.txt stays
// on its folder name.
TEST_P(PhraseVerifyTest, TextFilesKeepOnlyRowsHoldingEveryPhrase) {
  Write("with.txt", "Notes on the Annual Budget of 2024.\n");
  Write("without.txt", "annual figures and a budget\n");
  Write("Annual Budget/plain.txt", "nothing about it\n");
  Write("both.log", "annual budget, final report\n");
  for (const char* f : {"with.txt", "without.txt", "Annual Budget/plain.txt", "both.log"}) List(f);
  List("gone.txt");  // listed, but no longer on disk

  EXPECT_TRUE(Verify({"annual budget"}));
  EXPECT_EQ(Names(), (std::set<std::string>{"with.txt", "plain.txt", "both.log"}));
  // Rows are recorded by their recordset positions.
  EXPECT_EQ(removed_.GetCount(), 2);
  EXPECT_TRUE(removed_.Contains(101));
  EXPECT_TRUE(removed_.Contains(104));

  removed_.RemoveAll();
  // With two phrases only both.log holds both; plain.txt's folder holds just one, and with.txt
  // lacks "final report".
  EXPECT_TRUE(Verify({"annual budget", "final report"}));
  EXPECT_EQ(Names(), (std::set<std::string>{"both.log"}));
  EXPECT_FALSE(Verify({"final report"}));  // nothing left to remove
}

TEST_P(PhraseVerifyTest, RankedRowsAreVerifiedUntilEnoughPassed) {
  Write("lacks.txt", "annual figures, budget\n");
  Write("has1.txt", "the annual budget\n");
  Write("has2.txt", "ANNUAL BUDGET\n");
  Write("lacks2.txt", "budget annual\n");
  Write("has3.txt", "annual budget again\n");
  const std::vector<std::string> order = {"lacks.txt", "has1.txt", "gone.txt", "has2.txt", "lacks2.txt", "has3.txt"};
  struct Case {
    int wanted;
    std::vector<std::string> kept;  // in order
    std::set<int> removed;          // recordset positions
  };
  // Rows after the last one needed stay, unverified.
  for (const Case& c : std::vector<Case>{
           {1, {"has1.txt", "gone.txt", "has2.txt", "lacks2.txt", "has3.txt"}, {100}},
           {2, {"has1.txt", "has2.txt", "lacks2.txt", "has3.txt"}, {100, 102}},
           {3, {"has1.txt", "has2.txt", "has3.txt"}, {100, 102, 104}},
           {9, {"has1.txt", "has2.txt", "has3.txt"}, {100, 102, 104}},
       }) {
    // Each case's failures are labelled with its wanted count.
    SCOPED_TRACE(c.wanted);
    // Both the list and the record are reset, so ordinals restart at 100 for every case.
    list_.Results().Clear();
    removed_.RemoveAll();
    for (const std::string& f : order) List(f);
    CTextFileSearch reader;
    // Ordinals run 100 to 105 in the order given; with wanted 2, lacks.txt (100) and gone.txt
    // (102) go, has2.txt is the second to pass and the rest stay unread; with 9 every row is
    // verified, giving the same result as 3.
    EXPECT_TRUE(DelNonMatchQuotesFirst(list_.Results(), removed_, &log_, {"annual budget"}, c.wanted, indexer_, reader));
    std::vector<std::string> kept;
    for (const SearchResultRow& row : list_.Results().Rows()) kept.push_back(row.Name);
    EXPECT_EQ(kept, c.kept);
    std::set<int> removed;
    for (auto [key, value] : removed_) removed.insert(key);
    EXPECT_EQ(removed, c.removed);
  }
}

TEST_P(PhraseVerifyTest, OtherKindsAreReadWithTheFirstOccurrenceRule) {
  Docx("kept.docx", Para("The annual budget was approved.") + Para("More text"));
  Docx("paragraph end.docx", Para("about the annual budget"));
  // The first occurrence runs on into a longer word: the row goes, though a
  // later occurrence would match.
  Docx("first longer.docx", Para("annual budgets first") + Para("then the annual budget itself"));
  Docx("missing.docx", Para("the annual report"));
  Write("kept.pdf", readertest::PagedPdf({{"the annual budget for 2024"}}));
  Write("lacking.pdf", readertest::PagedPdf({{"annual figures"}}));
  // Not a valid PDF, yet it stays because its folder holds the phrase, and the check below shows
  // it is never opened.
  Write("Annual Budget/broken.pdf", "not a pdf at all");
  for (const char* f : {"kept.docx", "paragraph end.docx", "first longer.docx", "missing.docx", "kept.pdf",
                        "lacking.pdf", "Annual Budget/broken.pdf"})
    List(f);

  EXPECT_TRUE(Verify({"annual budget"}));
  EXPECT_EQ(Names(), (std::set<std::string>{"kept.docx", "paragraph end.docx", "kept.pdf", "broken.pdf"}));
  std::string log = Log();
  // Seven rows listed; row 3 of the list, missing.docx, is among those deleted.
  EXPECT_NE(log.find("_DelNonMatchQuotes, nItemCt=7"), std::string::npos);
  EXPECT_NE(log.find("_DelNonMatchQuotes, LoadAndTokenize, sPathFile=" + dir_ + "kept.pdf"), std::string::npos);
  EXPECT_NE(log.find("_DelNonMatchQuotes, (bFoundAllQuotes)"), std::string::npos);
  EXPECT_NE(log.find("_DelNonMatchQuotes, DeleteItem, nRow=3"), std::string::npos) << log;
  // The file whose folder holds the phrase was not read.
  EXPECT_EQ(log.find("sPathFile=" + dir_ + "Annual Budget/broken.pdf"), std::string::npos);
}

// Both files hold the phrase, so false means no row went: on a file system that tells case apart,
// a path opened in lower case would find no file and its row would be removed.
TEST_P(PhraseVerifyTest, PathsKeepTheirCaseWhenOpened) {
  Write("Reports/Q1.TXT", "the annual budget");
  Docx("Reports/Plan.DOCX", Para("annual budget"));
  List("Reports/Q1.TXT");
  List("Reports/Plan.DOCX");
  EXPECT_FALSE(Verify({"annual budget"}));
  EXPECT_EQ(list_.GetItemCount(), 2);
}

TEST_P(PhraseVerifyTest, LongListsShowTheProgressWindow) {
  Write("a.txt", "the annual budget");
  // The window shows above a threshold that lies between 36 and 37 rows; Never keeps its output
  // off while the hook still sees each view's title.
  for (int rows : {36, 37}) {
    SCOPED_TRACE(rows);
    list_.Results().Clear();
    for (int i = 0; i < rows; ++i) List("a.txt");
    std::atomic<bool> titled{false};
    PhraseProgressOptions options;
    options.output.mode = ProgressOutput::Mode::Never;
    options.hook = [&titled](const platform::Message&, const ProgressView& view) {
      if (view.title == kDeepSearchTitle) titled = true;
    };
    EXPECT_FALSE(Verify({"annual budget"}, options));
    EXPECT_EQ(list_.GetItemCount(), rows);
    EXPECT_EQ(titled.load(), rows == 37);
  }
}

TEST_P(PhraseVerifyTest, CancelRemovesTheRowsNotVerifiedYet) {
  // Every row holds the phrase, so only the cancel removes rows: those not
  // verified when it came (rows are verified from the last to the first).
  Write("a.txt", std::string(64 * 1024, 'x') + " the annual budget");
  const int rows = 5000;
  for (int i = 0; i < rows; ++i) List("a.txt");
  // A handler that does nothing keeps the raised SIGINT from ending the process; the previous
  // handler is saved to restore afterwards.
  struct sigaction quiet {}, previous {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &quiet, &previous), 0);
  // Atomic because the user thread reads it while the hook sets it on the verifying side.
  std::atomic<bool> titled{false};
  PhraseProgressOptions options;
  options.output.mode = ProgressOutput::Mode::Never;
  options.hook = [&titled](const platform::Message&, const ProgressView& view) {
    if (view.title == kDeepSearchTitle) titled = true;
  };
  // The window's Cancel, once the window shows.
  std::thread user([&titled] {
    // Waits at most 2000 times 5 ms, about 10 s, for the window, then raises anyway, so the thread
    // always ends and join cannot hang.
    for (int i = 0; i < 2000 && !titled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    raise(SIGINT);
  });
  const bool removed = Verify({"annual budget"}, options);
  user.join();
  // Restored only after join, when no further SIGINT can come from this test.
  sigaction(SIGINT, &previous, nullptr);

  EXPECT_TRUE(removed);
  const int kept = list_.GetItemCount();
  EXPECT_LT(kept, rows);
  EXPECT_EQ(removed_.GetCount(), rows - kept);
  // The rows kept are the ones verified: the last ones of the list.
  for (int r = 0; r < kept; ++r) EXPECT_EQ(list_.GetItemData(r)->Ordinal, rows - kept + r + 100) << r;
  for (int ordinal = 100; ordinal < rows - kept + 100; ++ordinal) EXPECT_TRUE(removed_.Contains(ordinal)) << ordinal;
  EXPECT_NE(Log().find("_DelNonMatchQuotes, Canceled by User!"), std::string::npos);
}

TEST_P(PhraseVerifyTest, OutlookMessagesAreVerifiedByTheirOwnText) {
  const std::string folder = std::string(LOOKWISE_FIXTURES) + "/pst/";
  std::vector<PstMessage> messages;
  CPstReader reader;
  // Every message the reader hands over is collected; the callback returns true each time.
  const util::Status read = reader.Read(folder + "enron.pst", 0, [&](const PstMessage& m) {
    messages.push_back(m);
    return true;
  });
  ASSERT_TRUE(read.ok()) << read.ToString();
  ASSERT_GE(messages.size(), 2u);
  // The text each message is verified against, as the viewer gets it.
  auto textOf = [&](const PstMessage& m) {
    FtsLoad load;
    load.kind = FTI_PST;
    load.path = folder + "enron.pst";
    load.mode = static_cast<int>(m.id);
    // Mode carries the message id, so only that message's text is loaded from the pst file.
    indexer_.LoadAndTokenize(load);
    std::string text = load.text.str();
    // Lowered so that the candidates, built only of lower-case letters, can be found in it.
    tokenize::LowerAscii(text);
    return text;
  };
  // A two-word phrase of the first message with a body that the second
  // message lacks.
  const PstMessage* a = nullptr;
  const PstMessage* b = nullptr;
  std::string phrase;
  // Pairs of neighbouring messages are tried, skipping first messages with bodies under 200 bytes,
  // until a phrase is set.
  for (size_t i = 0; i + 1 < messages.size() && phrase.empty(); ++i) {
    if (messages[i].body.size() < 200) continue;
    std::string textA = textOf(messages[i]);
    std::string textB = textOf(messages[i + 1]);
    std::istringstream words(textA);
    std::string w1, w2;
    words >> w1;
    while (words >> w2) {
      auto plain = [](const std::string& w) {
        // Only words of four or more letters a to z qualify, so no punctuation or digits can end
        // up in the phrase.
        return w.size() >= 4 && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
      };
      std::string candidate = w1 + " " + w2;
      if (plain(w1) && plain(w2) && PhraseAtFirstOccurrence(textA, candidate) &&
          textB.find(candidate) == std::string::npos) {
        phrase = candidate;
        a = &messages[i];
        b = &messages[i + 1];
        break;
      }
      // The window slides by one word: the second word becomes the first of the next candidate.
      w1 = w2;
    }
  }
  ASSERT_FALSE(phrase.empty());
  for (const PstMessage* m : {a, b}) {
    SearchResultRow row;
    row.FileID = list_.Results().Count() + 1;
    // Both rows name the same pst file in the same folder; ExternalID is what tells the verifier
    // which message to load.
    row.ExternalID = static_cast<int>(m->id);
    // Ordinals here start at 0, unlike List's, since this test checks the kept row rather than
    // removed_.
    row.Ordinal = list_.Results().Count();
    row.Name = CPstIndexer::StoredName(*m, "enron.pst");
    row.Folder = folder;
    row.SizeText = "1 KB";
    list_.Results().Append(row);
  }
  EXPECT_TRUE(Verify({phrase}));
  ASSERT_EQ(list_.GetItemCount(), 1) << phrase;
  // Only message a's row stays, which shows each row was read by its own message and not by the
  // whole file.
  EXPECT_EQ(list_.GetItemData(0)->ExternalID, static_cast<int>(a->id)) << phrase;
  EXPECT_NE(Log().find("sPathFile=" + folder + "enron.pst"), std::string::npos);
}

LW_BOTH_ENGINES(PhraseVerifyTest);

// "annual budgets and annual budget" fails since the first occurrence runs on into "s", and
// "annual budget." fails since a full stop is neither blank nor end; "\r\n" counts as blank.
TEST(PhraseOccurrence, BlankOrEndMustFollowTheFirstOccurrence) {
  struct {
    const char* text;
    const char* phrase;
    bool found;
  } cases[] = {
      {"the annual budget", "annual budget", true},
      {"annual budget is", "annual budget", true},
      {"annual budget\r\nnext", "annual budget", true},
      {"annual budgets and annual budget", "annual budget", false},
      {"annual budget.", "annual budget", false},
      {"nothing", "annual budget", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PhraseAtFirstOccurrence(c.text, c.phrase), c.found) << c.text;
}

}  // namespace
