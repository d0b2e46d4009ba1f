// Counting the words of text, file names and folder paths.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "text/NoiseWords.h"
#include "text/Tokenizer.h"

namespace {

using Counts = std::map<std::string, int>;

Counts ToCounts(const CMapStrToInt& words) {
  Counts out;
  for (auto it = words.begin(); it != words.end(); ++it) out[it.key()] = it.value();
  return out;
}

Counts Tokenize(std::string text, bool secondPassOnly = false) {
  CTextTokenizer tokenizer;
  CMapStrToInt words(211);
  CString2 s(std::move(text));
  tokenizer.TokenizeText(s, words, secondPassOnly);
  return ToCounts(words);
}

// The words as they are written to the index: each goes through Clean2 once
// more with the noise set and tick fixing; a changed word moves its count to
// its cleaned form.
Counts Written(const Counts& counted) {
  CMapStrToInt_StaticCache noise;
  noise.LoadNoiseWords();
  CWordCleaner cleaner;
  Counts out;
  for (const auto& [word, count] : counted) {
    std::string w = word;
    bool changed = false;
    if (!cleaner.Clean2(changed, w, &noise, true)) continue;
    if (!changed || w.size() > 1) out[w] += count;
  }
  return out;
}

TEST(TokenizeText, CountsWordsOfBothPasses) {
  struct Case {
    std::string text;
    Counts counted;
  } cases[] = {
      {"I am a cat", {{"am", 1}, {"cat", 1}}},
      {"Zebra zebra ZEBRA", {{"zebra", 3}}},
      {"beta.build.final", {{"beta.build.final", 1}, {"beta", 1}, {"build", 1}, {"final", 1}}},
      {"3.14", {{"3.14", 1}, {"14", 1}}},
      {"..net", {{"net", 1}}},
      {".5 and ...5", {{".5", 2}, {"and", 1}}},
      {"The end.", {{"the", 1}, {"end", 1}}},  // a trailing period adds no second count
      {"wait...then", {{"wait", 1}, {"then", 1}}},
      {"Wait... then..", {{"wait", 1}, {"then", 1}}},
      {"Mail Ann@Example.com.", {{"mail", 1}, {"ann@example.com", 1}, {"ann", 1}, {"example", 1}, {"com", 1}}},
      {"ann@host", {{"ann@host", 1}}},  // an at sign without a period: counted whole only
      {"@home", {{"@home", 1}}},
      {"e-mail x++", {{"mail", 1}}},
      {". .. .... ...", {}},
      {"\t\r\n --- ///", {}},
      {std::string("ab\0cd", 5), {{"ab", 1}, {"cd", 1}}},
      {"ab\rcd", {{"ab", 1}, {"cd", 1}}},
      {"caf\xC3\xA9 stra\xC3\x9F" "e", {{"caf", 1}, {"stra", 1}}},
      // 0x92 inside a character (Cyrillic "Вход", D0 92 ...) is no apostrophe:
      // the words keep no half characters.
      {"ab\xD0\x92xy \xD0\x92\xD1\x85\xD0\xBE\xD0\xB4", {{"ab", 1}, {"xy", 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokenize(c.text), c.counted) << c.text;
}

TEST(TokenizeText, AllApostrophesBecomeOneWordWhenWritten) {
  const char* spellings[] = {"don't", "don`t", "don\x92t", "don\xE2\x80\x99t", "DON\xE2\x80\x99T"};
  for (const char* text : spellings) {
    EXPECT_EQ(Written(Tokenize(text)), (Counts{{"don't", 1}})) << text;
  }
  // Counted uncleaned, cleaned when written; quotes around a word go then.
  EXPECT_EQ(Tokenize("'quoted'"), (Counts{{"'quoted'", 1}}));
  EXPECT_EQ(Written(Tokenize("'quoted' said the one")), (Counts{{"quoted", 1}, {"one", 1}}));
}

TEST(TokenizeText, WordLengthLimit) {
  const std::string w39(39, 'w');
  const std::string w40(40, 'w');
  struct Case {
    std::string text;
    Counts counted;
  } cases[] = {
      {w39, {{w39, 1}}},
      {w40, {}},
      {"'" + w39, {{w39, 1}}},  // 40 long, trimming brings it to 39
      {w39 + "..", {{w39, 1}}},
      // Too long whole, but its parts still count.
      {std::string(20, 'a') + "." + std::string(19, 'b'), {{std::string(20, 'a'), 1}, {std::string(19, 'b'), 1}}},
      // Parts of 40 or more are dropped too.
      {w40 + ".ok", {{"ok", 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokenize(c.text), c.counted) << c.text;
}

TEST(TokenizeText, BinaryKindsUseTheSecondPassOnly) {
  EXPECT_EQ(Tokenize("aa.bb@cc dd'ee x\r\nGetProcAddress\rkernel32.dll", true),
            (Counts{{"aa", 1}, {"bb", 1}, {"cc", 1}, {"dd'ee", 1}, {"getprocaddress", 1}, {"kernel32", 1}, {"dll", 1}}));
}

TEST(TokenizeText, NarrowsQuotesWithinTheValidLengthOnly) {
  CTextTokenizer tokenizer;
  CMapStrToInt words(211);
  CString2 s("it\xE2\x80\x99s here it\xE2\x80\x99s");
  s.SetValidLength(12);  // "it’s here" and a blank
  tokenizer.TokenizeText(s, words);
  EXPECT_EQ(ToCounts(words), (Counts{{"it\x92s", 1}, {"here", 1}}));
  EXPECT_EQ(s.ValidLength(), 10);
  EXPECT_EQ(s.str(), "it\x92s here it\xE2\x80\x99s");
}

TEST(TokenizeText, ReusedTokenizerStartsEachTextAfresh) {
  CTextTokenizer tokenizer;
  CMapStrToInt words(211);
  CString2 first("host.example.org");
  tokenizer.TokenizeText(first, words);
  CString2 second("plain words");
  tokenizer.TokenizeText(second, words);
  EXPECT_EQ(ToCounts(words), (Counts{{"host.example.org", 1}, {"host", 1}, {"example", 1}, {"org", 1},
                                     {"plain", 1}, {"words", 1}}));
}

Counts NameWords(const std::string& name, const std::string& ext) {
  CTextTokenizer tokenizer;
  CMapStrToInt words(211);
  tokenizer.TokenizeFileName(name, ext, words);
  return ToCounts(words);
}

Counts PathWords(const std::string& path) {
  CTextTokenizer tokenizer;
  CMapStrToInt words(211);
  tokenizer.TokenizePath(path, words);
  return ToCounts(words);
}

TEST(NameWords, FileNameWordsWeigh20) {
  struct Case {
    std::string name, ext;
    Counts counted;
  } cases[] = {
      {"Report.Final.PDF", ".PDF", {{"report.final.pdf", 20}, {".pdf", 20}, {"report.final", 20}}},
      {"My Report.pdf", ".pdf", {{"report.pdf", 20}, {".pdf", 20}, {"report", 20}}},  // "my" is too short
      // ".txt" is a token of the name and the extension as well.
      {"The_old-list (2).txt", ".txt", {{"the", 20}, {"old", 20}, {"list", 20}, {".txt", 40}}},
      {"Makefile", "", {{"makefile", 20}}},
      {"don\xE2\x80\x99t stop.md", ".md", {{"don't", 20}, {"stop.md", 20}, {".md", 20}, {"stop", 20}}},
      {"'abc'.txt", ".txt", {{"abc'.txt", 20}, {".txt", 20}, {"abc", 20}}},
      {"ab cd", "", {}},  // every token of 2 bytes or fewer
      {std::string(39, 'n') + " " + std::string(40, 'm') + ".x", ".x", {{std::string(39, 'n'), 20}}},
      {"\tnote'", "", {{"note", 20}}},  // trimmed of white space after cleaning
  };
  for (const Case& c : cases) EXPECT_EQ(NameWords(c.name, c.ext), c.counted) << c.name;
}

TEST(NameWords, NonAsciiBytesSeparateAsInText) {
  // Only the right single quotation mark joins a word; every other byte of
  // a multi-byte character separates, so stored words are plain ASCII and
  // never a changed character ("\xC3\x92" is "Ò", "\xD0\x92" is "В").
  struct Case {
    std::string name, ext;
    Counts counted;
  } cases[] = {
      {"\xC3\x92scar notes.txt", ".txt", {{"scar", 20}, {"notes.txt", 20}, {".txt", 20}, {"notes", 20}}},
      {"\xD0\x92\xD0\xB0\xD1\x81\xD1\x8F.txt", ".txt", {{".txt", 40}}},
      {"notes.caf\xC3\xA9", ".caf\xC3\xA9", {{"notes.caf", 20}}},
      {"caf\xC3\xA9 menu.md", ".md", {{"caf", 20}, {"menu.md", 20}, {".md", 20}, {"menu", 20}}},
      {"pi\xC3\xB1" "ata\xE2\x80\x99s.md", ".md", {{"ata's.md", 20}, {".md", 20}, {"ata's", 20}}},
  };
  for (const Case& c : cases) EXPECT_EQ(NameWords(c.name, c.ext), c.counted) << c.name;
  EXPECT_EQ(PathWords("/data/\xC3\x92scar/\xD0\x92\xD0\xB0\xD1\x81\xD1\x8F/"), (Counts{{"data", 3}, {"scar", 3}}));
}

TEST(NameWords, FolderPathWordsWeigh3) {
  EXPECT_EQ(PathWords("C:\\Data\\Old Reports\\"), (Counts{{"data", 3}, {"old", 3}, {"reports", 3}}));
  EXPECT_EQ(PathWords("/home/ann/Old Reports/old/"), (Counts{{"home", 3}, {"ann", 3}, {"old", 6}, {"reports", 3}}));
  EXPECT_EQ(PathWords("/srv/a.b.c/x@y.org/"), (Counts{{"srv", 3}, {"a.b.c", 3}, {"x@y.org", 3}}));
  EXPECT_EQ(PathWords("/"), Counts{});
}

TEST(NameWords, NameAndTextShareTheWordMap) {
  CTextTokenizer tokenizer;
  CMapStrToInt words(211);
  tokenizer.TokenizeFileName("Zebra.txt", ".txt", words);
  tokenizer.TokenizePath("/home/zoo/", words);
  CString2 text("a zebra");
  tokenizer.TokenizeText(text, words);
  EXPECT_EQ(ToCounts(words), (Counts{{"zebra.txt", 20}, {".txt", 20}, {"zebra", 21}, {"home", 3}, {"zoo", 3}}));
}

TEST(NameWords, SeparatorsAreThoseOfTheSearchBox) {
  std::vector<std::string> tokens;
  tokenize::ForEachNameToken("a~b!c#d$e%f&g(h)i=j+k{l}m[n]o|p\\q;r<s>t,u/v_w-x y:z.'@*?^",
                             [&](std::string_view t) { tokens.emplace_back(t); });
  std::vector<std::string> expected;
  for (char c = 'a'; c <= 'x'; ++c) expected.emplace_back(1, c);
  expected.emplace_back("y:z.'@*?^");
  EXPECT_EQ(tokens, expected);
}

}  // namespace
