// Words of every language end to end on both engines: files in French,
// German, Russian and Japanese indexed by the real indexer into an index
// with the "Unicode words" setting on (and, for the default, off), then
// searched as the search screen searches: plain words in any case, without
// accents, wildcards and phrases.
#include "SearchFixture.h"

#include "fulltext/UnicodeWordsSetting.h"

namespace searchtest {
namespace {

class UnicodeWordsSearchTest : public SearchTest {
 protected:
  void Build(bool unicode) {
    if (unicode) {
      ASSERT_TRUE(WriteUnicodeWords(db_, true));
      // Both read the setting when they are given the index.
      indexer_.Init(&db_, log_.get());
      engine_.SetDatabase(&db_);
    }
    ASSERT_EQ(indexer_.UnicodeWords(), unicode);
    Add("fr/one.txt", "Le système de fichiers est monté.\nSYSTÈME D'EXPLOITATION");
    Add("fr/two.txt", "le systeme sans accent");
    Add("de/one.txt", "Der Schlüssel für das Paket.");
    Add("ru/one.txt", "Установка: пакет для системы");
    Add("ja/one.txt", "パッケージ管理システム");
    Add("ja/two.txt", "パンとケーキ");  // shares the pair ケー, not the word
    Add("en/one.txt", "plain system words");  // names hold no words of the texts
  }
};

class UnicodeWordsOnTest : public UnicodeWordsSearchTest {
 protected:
  void SetUp() override {
    UnicodeWordsSearchTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(Build(true));
  }
};

class UnicodeWordsOffTest : public UnicodeWordsSearchTest {
 protected:
  void SetUp() override {
    UnicodeWordsSearchTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(Build(false));
  }
};

struct Case {
  const char* text;
  Names expected;
};

TEST_P(UnicodeWordsOnTest, WordsOfEveryLanguageAreFound) {
  const Names systeme = {"fr/one.txt"};
  const Case cases[] = {
      {"système", systeme},
      {"SYSTÈME", systeme},
      {"systeme", {"fr/one.txt", "fr/two.txt"}},  // the stored form without accents
      {"syst", {}},                                            // no fragments are stored
      {"d'exploitation", systeme},
      {"Schlüssel", {"de/one.txt"}},
      {"schlussel für", {"de/one.txt"}},
      {"пакет", {"ru/one.txt"}},
      {"ПАКЕТ установка", {"ru/one.txt"}},
      {"パッケージ", {"ja/one.txt"}},
      {"管理システム", {"ja/one.txt"}},
      {"ケーキ", {"ja/two.txt"}},
      // Wildcards over folded words, in every partition.
      {"syst*", {"fr/one.txt", "fr/two.txt", "en/one.txt"}},
      {"schl*ssel", {"de/one.txt"}},
      {"пак*", {"ru/one.txt"}},
      {"*стем*", {"ru/one.txt"}},
      // Phrases are checked in the files, folded and without accents.
      {"\"système de fichiers\"", systeme},
      {"\"Systeme de fichiers\"", systeme},
      {"\"systeme sans\"", {"fr/two.txt"}},
      {"\"fichiers de système\"", {}},
      {"\"пакет для\"", {"ru/one.txt"}},
      {"\"パッケージ管理\"", {"ja/one.txt"}},
      {"plain system", {"en/one.txt"}},
  };
  for (const Case& c : cases) {
    for (bool cache : {true, false}) {
      Filters f;
      f.srchCache = cache;
      const Outcome out = Search(c.text, f);
      EXPECT_EQ(out.status, kSearchCompleted) << c.text << ": " << out.error;
      EXPECT_EQ(out.names, c.expected) << c.text << (cache ? " (SrchCache on)" : " (SrchCache off)") << "\n"
                                       << out.description << "\n" << out.sql;
    }
  }
  // Words beginning with an accented letter live in that letter's partition.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ftsWordCount_0 C, FtsWord W WHERE C.WordID=W.WordID AND "
                "W.WordText='système'"),
            0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ftsWordCount_s C, FtsWord W WHERE C.WordID=W.WordID AND "
                "W.WordText='système'"),
            1);
}

TEST_P(UnicodeWordsOffTest, TheByteClassesStayTheDefault) {
  const Case cases[] = {
      {"systeme", {"fr/two.txt"}},
      {"syst", {"fr/one.txt"}},  // every non-ASCII byte separates
      {"schlussel", {}},
      {"plain system", {"en/one.txt"}},
  };
  for (const Case& c : cases) {
    const Outcome out = Search(c.text);
    EXPECT_EQ(out.names, c.expected) << c.text << "\n" << out.sql;
  }
}

LW_BOTH_ENGINES(UnicodeWordsOnTest);
LW_BOTH_ENGINES(UnicodeWordsOffTest);

}  // namespace
}  // namespace searchtest
