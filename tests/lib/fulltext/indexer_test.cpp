// Indexing one new file: which words it gets, with which counts, in which
// partitions, and what its Uri row holds.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "IndexerFixture.h"
#include "common/Utf16.h"
#include "readers/FullTextTypes.h"
#include "progress/DlgProgress.h"

namespace indexertest {
namespace {

using Words = std::map<std::string, int>;
using testtext::Utf16Le;

class IndexNewFile : public IndexerTest {};

TEST_P(IndexNewFile, NamesOnlyTypeGetsNameAndPathWordsButNotItsText) {
  Write("Zebra Notes.xyz", "elephant giraffe");
  const int id = IndexNew("Zebra Notes.xyz", FTI_NONE);
  ASSERT_GT(id, 0);
  const Words words = Counts(id);
  EXPECT_EQ(words.at("zebra"), 20);
  EXPECT_EQ(words.at("notes.xyz"), 20);
  EXPECT_EQ(words.at("notes"), 20);  // the last name token without its extension
  EXPECT_EQ(words.at(".xyz"), 20);
  EXPECT_EQ(words.count("elephant"), 0u);
  // The folder's own words, 3 each.
  const std::string lastFolder = std::filesystem::path(files_).parent_path().filename().string();
  EXPECT_EQ(words.at(lastFolder), 3);
  EXPECT_TRUE(lastOpened_);
  EXPECT_EQ(words.count(":noopen"), 0u);
}

TEST_P(IndexNewFile, TooBigFileIsIndexedByNameWithToobig) {
  Write("huge.txt", "elephant giraffe");
  // The walk turns a too-big file into kind 0 and says so.
  const int id = IndexNew("huge.txt", FTI_NONE, /*tooBig=*/true);
  const Words words = Counts(id);
  EXPECT_EQ(words.at(":toobig"), 1);
  EXPECT_EQ(words.at("huge"), 20);
  EXPECT_EQ(words.count("elephant"), 0u);
}

TEST_P(IndexNewFile, NameAndTextCountsAddUp) {
  Write("Zebra.txt", "a zebra crossing");
  const int id = IndexNew("Zebra.txt", FTI_ASCII);
  const Words words = Counts(id);
  EXPECT_EQ(words.at("zebra"), 21);
  EXPECT_EQ(words.at("crossing"), 1);
  EXPECT_EQ(words.count("a"), 0u);
}

TEST_P(IndexNewFile, UseCountIsCappedAtTheSmallintLimit) {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "yak ";
  text += "ox ox";
  Write("many.txt", text);
  const int id = IndexNew("many.txt", FTI_ASCII);
  const Words words = Counts(id);
  EXPECT_EQ(words.at("yak"), 32767);
  EXPECT_EQ(words.at("ox"), 2);
  // The file's total is of the counts found, not of the capped ones.
  EXPECT_EQ(Int(StrFormat("SELECT IdxWords_SumCt FROM Uri WHERE FileID=%d", id)), lastInfo_.IdxWords_SumCt);
  EXPECT_GT(lastInfo_.IdxWords_SumCt, 40000);
}

TEST_P(IndexNewFile, WordsStartingWithDigitOrColonLiveInPartitionZero) {
  Write("empty.txt", "");
  Write("digits.txt", "4ever 0day 1999 alpha");
  std::map<std::string, char> part;
  CountsWithPartition(IndexNew("empty.txt", FTI_ASCII), &part);
  CountsWithPartition(IndexNew("digits.txt", FTI_ASCII), &part);
  EXPECT_EQ(part.at(":nodata"), '0');
  EXPECT_EQ(part.at("4ever"), '0');
  EXPECT_EQ(part.at("0day"), '0');
  EXPECT_EQ(part.at("1999"), '0');
  EXPECT_EQ(part.at("alpha"), 'a');
  EXPECT_EQ(part.at("digits"), 'd');
}

// The outcome of reading shows in the status terms.
TEST_P(IndexNewFile, StatusTermsOfTheRead) {
  struct Case {
    std::string name;
    int kind;
    std::string bytes;  // "<missing>": no file; "<fifo>": a named pipe
    Words expected;     // words that must be there
    std::vector<std::string> absent;
    bool opened;
  };
  const std::vector<Case> cases = {
      {"empty.txt", FTI_ASCII, "", {{":nodata", 1}}, {":noopen"}, true},
      {"blank.txt", FTI_ASCII, " \r\n ", {}, {":nodata", ":noopen"}, true},
      {"gone.txt", FTI_ASCII, "<missing>", {{":noopen", 1}}, {":nodata"}, false},
      {"pipe.txt", FTI_ASCII, "<fifo>", {{":noopen", 1}}, {":nodata"}, false},
      {"wide.txt", FTI_ASCII, Utf16Le("hi tiger"), {{":unicode16l", 1}, {"tiger", 1}, {"hi", 1}}, {":nodata"}, true},
      // A kind without a reader reads as not opened.
      {"sheet.odd", 999, "cells", {{":noopen", 1}}, {"cells"}, false},
      {"song.mp3", FTI_MEDIA, "ID3", {{"audio", 1}, {"song", 1}, {"album", 1}, {"music", 1}, {"track", 1}}, {}, true},
      {"clip.AVI", FTI_MEDIA, "RIFF", {{"video", 1}, {"movie", 1}}, {"audio"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes == "<fifo>") {
      ASSERT_EQ(mkfifo((files_ + c.name).c_str(), 0600), 0);
    } else if (c.bytes != "<missing>") {
      Write(c.name, c.bytes);
    }
    const int id = IndexNew(c.name, c.kind);
    EXPECT_EQ(lastOpened_, c.opened);
    const Words words = Counts(id);
    for (const auto& [word, count] : c.expected) {
      ASSERT_EQ(words.count(word), 1u) << word;
      EXPECT_EQ(words.at(word), count) << word;
    }
    for (const std::string& word : c.absent) EXPECT_EQ(words.count(word), 0u) << word;
  }
}

TEST_P(IndexNewFile, OpenFailureIsLoggedWhenErrorLoggingIsOn) {
  indexer_.PrepareReindex(true, true);
  IndexNew("vanished.txt", FTI_ASCII);
  const std::string log = NewSqlLog();
  EXPECT_NE(log.find("Error: File[" + files_ + "vanished.txt] open failed as[:ascii]. "), std::string::npos) << log;
}

TEST_P(IndexNewFile, UriRowHoldsTheFileAsFound) {
  const std::string name = "O'Brien's \"draft\" notes.txt";
  Write(name, "hello world");
  const int id = IndexNew(name, FTI_ASCII);
  ASSERT_GT(id, 0);
  MAdoRec rs;
  ASSERT_TRUE(db_.OpenRec(StrFormat("SELECT UriExtText,PathID,ExtID,SizeBytes,SizeKB,ModN,FtsAppID,ExternalID,ModGen,"
                                    "IdxWords_Distinct FROM Uri WHERE FileID=%d",
                                    id),
                          rs));
  ASSERT_FALSE(rs.IsEOF());
  EXPECT_EQ(rs.Get_s(0), name);
  EXPECT_EQ(rs.Get_i(1), pathId_);
  EXPECT_EQ(rs.Get_i(2), ExtIdOf(".txt"));
  EXPECT_EQ(rs.Get_i(3), 11);
  EXPECT_EQ(rs.Get_i(4), 1);
  EXPECT_EQ(static_cast<uint64_t>(rs.Get_i64(5)), lastInfo_.ModN);
  EXPECT_EQ(rs.Get_i(6), FTI_ASCII);
  EXPECT_EQ(rs.Get_i(7), 0);
  EXPECT_EQ(rs.Get_i(8), 0);
  EXPECT_EQ(rs.Get_i(9), static_cast<int>(Counts(id).size()));
  EXPECT_EQ(Counts(id).at("o'brien's"), 20);
}

TEST_P(IndexNewFile, AFileWithoutAnyWordStillGetsItsUriRow) {
  // "ab" is too short to be a word and the folder words are dropped too
  // when the folder is "/".
  Write("ab", "x");
  CFileObject file = FileOf("ab");
  file.folder = "/";
  CFileInfo info = InfoOf(files_ + "ab", FTI_NONE);
  int inserted = 0;
  bool opened = false;
  ASSERT_TRUE(indexer_.FullTextIndex(file, info, inserted, nullptr, opened, false));
  EXPECT_EQ(inserted, 1);
  ASSERT_GT(info.FileID, 0);
  EXPECT_EQ(Int(StrFormat("SELECT COUNT(*) FROM Uri WHERE FileID=%d", info.FileID)), 1);
  EXPECT_EQ(info.IdxWords_Distinct, 0);
}

TEST_P(IndexNewFile, SpellingsOfOneWordAreOneDistinctWord) {
  // "zebra'" and "'zebra" clean to "zebra"; "the" is a noise word.
  Write("x1.txt", "zebra zebra' 'zebra the lion");
  const int id = IndexNew("x1.txt", FTI_ASCII);
  const Words words = Counts(id);
  EXPECT_EQ(words.at("zebra"), 3);
  EXPECT_EQ(words.count("the"), 0u);
  EXPECT_EQ(lastInfo_.IdxWords_Distinct, static_cast<int>(words.size()));
  int sum = 0;
  for (const auto& [w, c] : words) sum += c;
  EXPECT_EQ(lastInfo_.IdxWords_SumCt, sum);
}

TEST_P(IndexNewFile, IndexersSharingADatabaseShareWordIds) {
  Write("one.txt", "walrus narwhal");
  Write("two.txt", "walrus beluga");
  const int one = IndexNew("one.txt", FTI_ASCII);
  // A second indexer (another process) knows none of the words yet.
  CFullTextIndexer other;
  other.Init(&db_, &log_);
  other.BufferNoiseWords();
  CFileObject file = FileOf("two.txt");
  CFileInfo info = InfoOf(files_ + "two.txt", FTI_ASCII);
  int inserted = 0;
  bool opened = false;
  ASSERT_TRUE(other.FullTextIndex(file, info, inserted, nullptr, opened, false));
  other.GetIo().ApplyAll(nullptr);
  EXPECT_EQ(Counts(one).at("walrus"), 1);
  EXPECT_EQ(Counts(info.FileID).at("walrus"), 1);
  EXPECT_EQ(Counts(info.FileID).at("beluga"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FtsWord WHERE WordText='walrus'"), 1);
}

TEST_P(IndexNewFile, WordIdsStayRightWhenTheCacheDropsWords) {
  // A cache of two words per generation drops words all the time: a word
  // met again after it left must get its stored id back, never a new row.
  indexer_.LimitWordIdCache(2);
  const std::vector<std::pair<std::string, Words>> files = {
      {"a1.txt", {{"walrus", 2}, {"narwhal", 1}, {"beluga", 1}, {"orca", 1}}},
      {"a2.txt", {{"orca", 1}, {"krill", 3}, {"walrus", 1}}},
      {"a3.txt", {{"narwhal", 2}, {"beluga", 1}, {"krill", 1}, {"seal", 1}}},
      {"a4.txt", {{"walrus", 1}, {"seal", 2}, {"orca", 1}}},
  };
  std::vector<int> ids;
  for (const auto& [name, words] : files) {
    std::string text;
    for (const auto& [word, count] : words)
      for (int i = 0; i < count; ++i) text += word + " ";
    Write(name, text);
    ids.push_back(IndexNew(name, FTI_ASCII));
  }
  EXPECT_LE(indexer_.GetCachedWordIds(), 4);
  for (size_t i = 0; i < files.size(); ++i) {
    const Words stored = Counts(ids[i]);
    for (const auto& [word, count] : files[i].second) {
      ASSERT_EQ(stored.count(word), 1u) << files[i].first << ": " << word;
      EXPECT_EQ(stored.at(word), count) << files[i].first << ": " << word;
    }
  }
  for (const char* w : {"walrus", "narwhal", "beluga", "orca", "krill", "seal"})
    EXPECT_EQ(Int(StrFormat("SELECT COUNT(*) FROM FtsWord WHERE WordText='%s'", w)), 1) << w;
}

TEST_P(IndexNewFile, AfterAReconnectEveryWordIsStillStored) {
  // The auto-index monitor keeps its indexer while the connection is opened
  // again; the inserts it kept open belong to the old connection.
  Write("before.txt", "walrus narwhal");
  Write("pinnipeds.txt", "walrus beluga orca");
  const int before = IndexNew("before.txt", FTI_ASCII);
  ASSERT_FALSE(Counts(before).empty());
  ASSERT_TRUE(db_.CloseReOpenConn()) << db_.LastStatus().message();
  const int after = IndexNew("pinnipeds.txt", FTI_ASCII);
  ASSERT_GT(after, 0);
  const Words words = Counts(after);
  for (const char* w : {"walrus", "beluga", "orca", "pinnipeds", "pinnipeds.txt", ".txt"})
    EXPECT_EQ(words.count(w), 1u) << w;
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FtsWord WHERE WordText='beluga'"), 1);
}

TEST_P(IndexNewFile, DeletedFileLeavesNoCountsOnceOrphansAreCleaned) {
  Write("gone.txt", "mammoth tusk");
  Write("stays.txt", "mammoth bone");
  const int gone = IndexNew("gone.txt", FTI_ASCII);
  const int stays = IndexNew("stays.txt", FTI_ASCII);
  const int goneRows = static_cast<int>(Counts(gone).size());
  ASSERT_TRUE(indexer_.DeleteOneFile(gone));
  EXPECT_EQ(Int(StrFormat("SELECT COUNT(*) FROM Uri WHERE FileID=%d", gone)), 0);
  int deleted = 0;
  ASSERT_TRUE(indexer_.Delete_FtsWordCount_Orphans(nullptr, false, deleted));
  EXPECT_TRUE(Counts(gone).empty());
  EXPECT_EQ(Counts(stays).at("mammoth"), 1);
  // The embedded engine removed the counts with the file; the server leaves
  // them to the cleaning.
  EXPECT_EQ(deleted, IsSqlite() ? 0 : goneRows);
}

TEST_P(IndexNewFile, CancelWhileReadingWritesNothing) {
  struct sigaction mine {}, previous {};
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &mine, &previous), 0);
  Write("late.txt", "never stored");
  {
    CDlgProgress dlg;
    dlg.SetOutput({2, ProgressOutput::Mode::Never});
    ASSERT_TRUE(dlg.Init5(1000, true, -1, false, false, false, false));
    dlg.PercentComplete(1);
    raise(SIGINT);  // the progress window's Cancel
    bool canceled = false;
    for (int i = 0; i < 500 && !canceled; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      canceled = dlg.CanceledByUser();
    }
    ASSERT_TRUE(canceled);
    indexer_.AttachProgMgr(&dlg);
    CFileObject file = FileOf("late.txt");
    CFileInfo info = InfoOf(files_ + "late.txt", FTI_ASCII);
    int inserted = 0;
    bool opened = false;
    EXPECT_FALSE(indexer_.FullTextIndex(file, info, inserted, nullptr, opened, false));
    indexer_.AttachProgMgr(nullptr);
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(info.FileID, -1);
  }
  sigaction(SIGINT, &previous, nullptr);
  EXPECT_EQ(db_.QueryRowCt("Uri"), 0);
  EXPECT_EQ(indexer_.GetIo().GetSet().GetPendingRows(), 0);
}

LW_BOTH_ENGINES(IndexNewFile);

// The bounded cache of word ids: what stays, what leaves, and when.
TEST(WordIdCacheTest, KeepsTheWordsInUseAndDropsTheOthers) {
  WordIdCache cache(3);
  cache.Set("a", 1);
  cache.Set("b", 2);
  cache.Set("c", 3);
  EXPECT_FALSE(cache.HasDropped());
  cache.Set("d", 4);  // the young generation was full: a, b, c grow old
  int id = 0;
  ASSERT_TRUE(cache.Lookup("a", id));  // met again: young once more
  EXPECT_EQ(id, 1);
  cache.Set("e", 5);  // young: d, a, e (full)
  cache.Set("f", 6);  // b and c are dropped; d, a, e grow old
  EXPECT_TRUE(cache.HasDropped());
  EXPECT_FALSE(cache.Lookup("b", id));
  EXPECT_FALSE(cache.Lookup("c", id));
  for (const auto& [word, want] : std::vector<std::pair<const char*, int>>{{"a", 1}, {"d", 4}, {"e", 5}, {"f", 6}}) {
    ASSERT_TRUE(cache.Lookup(word, id)) << word;
    EXPECT_EQ(id, want) << word;
  }
  EXPECT_LE(cache.Count(), 6);
  cache.Set("a", 7);  // a new id replaces the old one wherever it is held
  ASSERT_TRUE(cache.Lookup("a", id));
  EXPECT_EQ(id, 7);
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_FALSE(cache.Lookup("a", id));
}

// A large index brings one-off words (numbers in file names, codes) with
// every file. At its default size the cache must keep a recurring
// vocabulary of 150,000 words while 100,000 one-off words pass between two
// meetings of each: the vocabulary of an index of a million files is met
// from the cache, not from a word index far larger than the page cache.
TEST(WordIdCacheTest, DefaultSizeKeepsTheVocabularyAmongOneOffWords) {
  constexpr int kVocabulary = 150000, kOneOffsPerRound = 100000, kRounds = 3;
  WordIdCache cache;
  int nextOneOff = 0, missesAfterFirstRound = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int w = 0; w < kVocabulary; ++w) {
      const std::string word = "w" + std::to_string(w);
      int id = 0;
      if (cache.Lookup(word, id)) {
        ASSERT_EQ(id, w) << word;
      } else {
        if (round > 0) ++missesAfterFirstRound;
        cache.Set(word, w);
      }
    }
    for (int i = 0; i < kOneOffsPerRound; ++i, ++nextOneOff)
      cache.Set(StrFormat("%07d", nextOneOff), kVocabulary + nextOneOff);
  }
  EXPECT_EQ(missesAfterFirstRound, 0);
  EXPECT_TRUE(cache.HasDropped());  // the one-off words did leave
  EXPECT_LE(cache.Count(), 2 * WordIdCache::DefaultGeneration());
}

TEST(EstimateUniqueWords, HashSizeFollowsSizeAndKind) {
  struct Case {
    int sizeKb, kind, expected;
  };
  // Text doubles the size, documents divide it by 10, filters by 3.
  const Case cases[] = {
      {5000, FTI_NONE, 31},    {5000, FTI_MEDIA, 31},   {0, FTI_PST, 60013},       {0, FTI_ASCII, 211},
      {1, FTI_ASCII, 503},     {4, FTI_ASCII, 1009},    {9, FTI_ASCII, 2003},      {10, FTI_ASCII, 3001},
      {19, FTI_PDF, 211},      {29, FTI_DOCX, 503},     {59, FTI_IFILTER, 2003},   {119, FTI_IFILTER, 3001},
      {109, FTI_BINDOC, 7001}, {110, FTI_BINDOC, 15013}, {549, FTI_BINEXE, 30011}, {1199, FTI_BINEXE, 60013},
      {1200, FTI_BINEXE, 200003}, {-1, FTI_ASCII, 200003},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CFullTextIndexer::EstimateUniqueWordsInFile(c.sizeKb, c.kind), c.expected)
        << c.sizeKb << " KB, kind " << c.kind;
}

}  // namespace
}  // namespace indexertest
