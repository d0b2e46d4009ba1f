// Words of every language: what the tokenizer counts with the setting on,
// and that the byte classes stay as they were with it off.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "text/Tokenizer.h"
#include "text/UnicodeWords.h"

namespace {

using Counts = std::map<std::string, int>;

// Makes a fresh tokenizer per call, with SetUnicodeWords applied before TokenizeText. The counts
// are copied into an ordered std::map so that whole results can be compared with EXPECT_EQ.
Counts Tokenize(const std::string& text, bool unicode) {
  CTextTokenizer tokenizer;
  tokenizer.SetUnicodeWords(unicode);
  CMapStrToInt words(211);
  CString2 s(text);
  tokenizer.TokenizeText(s, words);
  Counts out;
  for (auto it = words.begin(); it != words.end(); ++it) out[it.key()] = it.value();
  return out;
}

// Builds n copies of a possibly multi-byte letter, so the byte length is n times the letter's
// size. For example, 39 copies of the two-byte "ж" make 78 bytes.
std::string Repeat(const std::string& letter, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += letter;
  return out;
}

// Only listed words are checked, each with its exact count, plus words that must not appear; with
// the setting on one word yields both an accented and an unaccented fold. For example, "Système"
// and "SYSTÈME" both fold to "système", counted 2, and "systeme" is also counted 2.
TEST(UnicodeWords, CountsWordsOfEveryScriptFoldedAndWithoutAccents) {
  struct Case {
    const char* language;
    std::string text;
    Counts expected;                  // each of these with its count
    std::vector<std::string> absent;  // none of these
  } cases[] = {
      {"French", "Le Système de fichiers, l’été; SYSTÈME",
       {{"système", 2}, {"systeme", 2}, {"fichiers", 1}, {"l'été", 1}, {"l'ete", 1}},
       {"syst", "me", "Système", "été"}},
      {"German", "Der SCHLÜSSEL ist groß; Schlüssel",
       {{"schlüssel", 2}, {"schlussel", 2}, {"der", 1}, {"ist", 1}, {"gross", 1}},
       {"schl", "ssel", "groß"}},
      {"Russian", "Установка ПАКЕТА: пакет", {{"установка", 1}, {"пакета", 1}, {"пакет", 1}}, {"ПАКЕТА"}},
      // Written without spaces: overlapping pairs across kana and kanji.
      {"Japanese", "パッケージ管理",
       {{"パッ", 1}, {"ッケ", 1}, {"ケー", 1}, {"ージ", 1}, {"ジ管", 1}, {"管理", 1}},
       {"パッケージ", "パッケージ管理"}},
      {"Thai", "ภาษาไทย", {{"ภา", 1}, {"ไท", 1}, {"ทย", 1}}, {}},
      // Runs of ASCII keep the byte tokenizer's two passes beside them.
      {"mixed", "beta.build.final ann@example.com – café.conf",
       {{"beta.build.final", 1}, {"beta", 1}, {"final", 1}, {"ann@example.com", 1}, {"example", 1},
        {"café.conf", 1}, {"cafe.conf", 1}, {"café", 1}, {"cafe", 1}, {"conf", 1}},
       {"caf"}},
      // The limit counts characters: 39 Cyrillic letters (78 bytes) count, 40 do not.
      {"long", Repeat("ж", 39) + " " + Repeat("щ", 40), {{Repeat("ж", 39), 1}}, {Repeat("щ", 40)}},
  };
  // A word must be present with exactly its count. The message reports 0 for a missing word, so
  // both failures read alike.
  for (const Case& c : cases) {
    const Counts got = Tokenize(c.text, true);
    for (const auto& [word, count] : c.expected) {
      auto it = got.find(word);
      EXPECT_TRUE(it != got.end() && it->second == count)
          << c.language << ": " << word << " counted " << (it == got.end() ? 0 : it->second) << ", want " << count;
    }
    // The absent lists hold byte-split fragments such as "syst" and "me", and unfolded forms such
    // as "ПАКЕТА". Both show that non-ASCII letters neither split a word nor keep their case.
    for (const std::string& word : c.absent) EXPECT_EQ(got.count(word), 0u) << c.language << ": " << word;
  }
}

TEST(UnicodeWords, OffKeepsTheByteClasses) {
  // The defined behaviour: every non-ASCII byte separates.
  const Counts got = Tokenize("Le Système de fichiers пакет", false);
  EXPECT_EQ(got.count("syst"), 1u);
  EXPECT_EQ(got.count("système"), 0u);
  EXPECT_EQ(got.count("systeme"), 0u);
  EXPECT_EQ(got.count("пакет"), 0u);
  // With it on, an all-ASCII text gives exactly the same words.
  const std::string ascii = "The beta.build.final of ann@example.com, don't stop... wait...then v1.2.3";
  // Pure ASCII text must give the same map either way, periods, at signs and apostrophes included.
  EXPECT_EQ(Tokenize(ascii, true), Tokenize(ascii, false));
}

TEST(UnicodeWords, NamesAndPathsFoldEveryScript) {
  CTextTokenizer tokenizer;
  tokenizer.SetUnicodeWords(true);
  CMapStrToInt words(211);
  tokenizer.TokenizeFileName("Schlüssel-Übersicht_2024.pdf", ".pdf", words);
  tokenizer.TokenizePath("/home/ann/Пакеты/notes/", words);
  Counts got;
  for (auto it = words.begin(); it != words.end(); ++it) got[it.key()] = it.value();
  // got's operator[] inserts 0 for a missing key, so a missing word fails as 0 against the weight
  // instead of throwing.
  EXPECT_EQ(got["schlüssel"], tokenize::kNameWeight);
  EXPECT_EQ(got["schlussel"], tokenize::kNameWeight);
  EXPECT_EQ(got["übersicht"], tokenize::kNameWeight);
  EXPECT_EQ(got["ubersicht"], tokenize::kNameWeight);
  // "2024.pdf" stays one token with its period. "schl" being absent shows that the "ü" no longer
  // splits the name.
  EXPECT_EQ(got["2024.pdf"], tokenize::kNameWeight);
  EXPECT_EQ(got["пакеты"], tokenize::kPathWeight);
  EXPECT_EQ(got["notes"], tokenize::kPathWeight);
  EXPECT_EQ(got.count("schl"), 0u);
}

// Search words are folded to lower case but keep their accents. Kana are split into the same
// overlapping pairs the indexer counts. Fold leaves the wildcard "*" in place.
TEST(UnicodeWords, SearchWordsAreFoldedAsWritten) {
  CUnicodeWords splitter;
  using Words = std::vector<std::string>;
  EXPECT_EQ(splitter.SearchWords("Système"), Words{"système"});
  EXPECT_EQ(splitter.SearchWords("SCHLÜSSEL"), Words{"schlüssel"});
  EXPECT_EQ(splitter.SearchWords("Пакет"), Words{"пакет"});
  EXPECT_EQ(splitter.SearchWords("パッケージ"), (Words{"パッ", "ッケ", "ケー", "ージ"}));
  EXPECT_EQ(unicodewords::Fold("SYSTÈ*"), "systè*");
}

// The initial is the case-folded letter with its accent removed, and the ligature "ﬁ" gives 'f'. A
// word with no Latin initial gives '0': Cyrillic, kana, a lone 0x92, and Latin-1 bytes that are
// not valid UTF-8.
TEST(UnicodeWords, PartitionLetterIsTheFoldedAsciiInitial) {
  struct Case {
    std::string word;
    char letter;
  } cases[] = {{"été", 'e'}, {"Ärger", 'a'}, {"ñandú", 'n'}, {"ﬁle", 'f'}, {"пакет", '0'}, {"パッ", '0'},
               {"\x92twas", '0'}, {"\xE9t\xE9", '0'}};
  for (const Case& c : cases) EXPECT_EQ(unicodewords::AsciiInitial(c.word), c.letter) << c.word;
  // CharCount counts characters, not bytes: "пакет" is 5 characters but 10 bytes.
  EXPECT_EQ(unicodewords::CharCount("пакет"), 5u);
}

}  // namespace
