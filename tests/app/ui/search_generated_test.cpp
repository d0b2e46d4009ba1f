// Searches of the real program on a generated tree: a few hundred text files
// written from a small vocabulary by a seeded generator and indexed with
// "/Reindex". Each search must list exactly the files that the generator
// put its words in, for plain words, several words, wildcards and phrases,
// with and without a folder (the two ways the statement is built).
#include <cstdint>
#include <map>
#include <random>

#include "UiFixture.h"
#include "util/Format.h"

namespace uitest {
namespace {

// The vocabulary with each word's share of the generated text. None is a
// common word that the index leaves out, and none begins with "falcon" or
// ends with "amber", so the phrases below are found only where the two
// words stand next to each other.
struct VocabWord {
  const char* text;
  int weight;
};
constexpr VocabWord kVocab[] = {
    {"granite", 30}, {"copper", 16}, {"meadow", 14}, {"lantern", 12}, {"gravel", 5},  {"gravy", 3},
    {"grape", 6},    {"cedar", 6},   {"cellar", 5},  {"cider", 3},    {"hall", 4},    {"hill", 4},
    {"hull", 2},     {"amber", 9},   {"falcon", 9},  {"garment", 3},  {"torment", 2}, {"basement", 2},
    {"pigment", 1},  {"cement", 3},  {"orchid", 6},  {"walrus", 5},   {"pepper", 7},  {"violet", 6},
    {"marble", 8},   {"rocket", 5},  {"sprout", 5},  {"kettle", 6},   {"bishop", 4},  {"yonder", 4},
};
// Put only into a few chosen files.
constexpr const char* kRareWord = "quartz";
// Common words between the others: written, never indexed.
constexpr const char* kFiller[] = {"the", "and", "of", "with", "into"};

// Glob matching of '*' and '?', as a wildcard word matches indexed words.
bool GlobMatch(std::string_view pattern, std::string_view word) {
  if (pattern.empty()) return word.empty();
  if (pattern[0] == '*')
    return GlobMatch(pattern.substr(1), word) || (!word.empty() && GlobMatch(pattern, word.substr(1)));
  return !word.empty() && (pattern[0] == '?' || pattern[0] == word[0]) && GlobMatch(pattern.substr(1), word.substr(1));
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool IsFiller(const std::string& word) {
  for (const char* f : kFiller)
    if (word == f) return true;
  return false;
}

// Words of a name or folder: split at the name separators, lower case,
// three characters or more.
std::vector<std::string> SplitName(const std::string& text) {
  std::vector<std::string> tokens;
  const std::string separators = " ~!#$%&()=+{}[]|\\;<>,/_-";
  std::string token;
  for (char c : Lower(text) + "/") {
    if (separators.find(c) == std::string::npos) {
      token += c;
      continue;
    }
    if (token.size() >= 3) tokens.push_back(token);
    token.clear();
  }
  return tokens;
}

// The words the index takes from a file's folder and name; the extension,
// and the name's last word without it, count as words as well.
std::set<std::string> NameTokens(const std::string& folder, const std::string& name) {
  std::vector<std::string> inName = SplitName(name);
  std::set<std::string> tokens(inName.begin(), inName.end());
  for (const std::string& t : SplitName(folder)) tokens.insert(t);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && !inName.empty()) {
    const std::string ext = Lower(name.substr(dot));
    tokens.insert(ext);
    const std::string& last = inName.back();
    if (last.size() > ext.size() + 2 && last.compare(last.size() - ext.size(), ext.size(), ext) == 0)
      tokens.insert(last.substr(0, last.size() - ext.size()));
  }
  return tokens;
}

// What the generator wrote into one file.
struct GeneratedFile {
  std::set<std::string> words;      // vocabulary words of the text, lower case
  std::set<std::string> nameWords;  // words of the folder and name
  std::string text;                 // the text as characters, lower case
  std::string path;                 // the full path, lower case
};

// One condition of an expected result; a file is expected when it meets all
// conditions of the query.
struct Condition {
  enum Kind { kWord, kPattern, kPhrase } kind;
  std::string text;

  bool MetBy(const GeneratedFile& f) const {
    switch (kind) {
      case kWord:
        return f.words.count(text) || f.nameWords.count(text);
      case kPattern:
        for (const auto* set : {&f.words, &f.nameWords})
          for (const std::string& w : *set)
            if (GlobMatch(text, w)) return true;
        return false;
      case kPhrase: {
        // The statement requires each word of the phrase but the common
        // ones; the phrase itself is then looked for in the path and in
        // the text.
        for (const std::string& w : Split(text, ' '))
          if (!IsFiller(w) && !f.words.count(w) && !f.nameWords.count(w)) return false;
        return f.path.find(text) != std::string::npos || f.text.find(text) != std::string::npos;
      }
    }
    return false;
  }
};

Condition Word(const char* w) { return {Condition::kWord, w}; }
Condition Pattern(const char* p) { return {Condition::kPattern, p}; }
Condition Phrase(const char* p) { return {Condition::kPhrase, p}; }

struct Query {
  const char* text;
  std::vector<Condition> conditions;
};

// Plain words (frequent, rare, typed in capitals), several words, wildcards
// at the end, inside and in front (whose words fall in several partitions),
// '?', words mixed with wildcards, and phrases: in both orders, with a
// common word inside.
const std::vector<Query>& Queries() {
  static const std::vector<Query> queries = {
      {"granite", {Word("granite")}},
      {"lantern", {Word("lantern")}},
      {"pigment", {Word("pigment")}},
      {"quartz", {Word("quartz")}},
      {"Copper MEADOW", {Word("copper"), Word("meadow")}},
      {"walrus bishop", {Word("walrus"), Word("bishop")}},
      {"grav*", {Pattern("grav*")}},
      {"c*r", {Pattern("c*r")}},
      {"*ment", {Pattern("*ment")}},
      {"h?ll", {Pattern("h?ll")}},
      {"cedar grav*", {Word("cedar"), Pattern("grav*")}},
      {"orchid *ment", {Word("orchid"), Pattern("*ment")}},
      {"\"amber falcon\"", {Phrase("amber falcon")}},
      {"\"falcon amber\"", {Phrase("falcon amber")}},
      {"\"amber falcon\" kettle", {Phrase("amber falcon"), Word("kettle")}},
      {"\"falcon with amber\"", {Phrase("falcon with amber")}},
  };
  return queries;
}

class SearchGenerated : public UiTest {
 protected:
  static constexpr int kFileCount = 320;

  void SetUp() override {
    tree_ = home_.Dir() + "tree/";
    std::mt19937 rng(20240611);
    for (int i = 0; i < kFileCount; ++i) WriteFile(i, rng);
    // Names that hold the words: found by them, and a phrase in a name
    // keeps the file without its text holding it.
    WriteNamed("d02/amber falcon.txt", "cellar\n", {"cellar"});
    WriteNamed("d04/walrus_bishop.txt", "kettle\n", {"kettle"});
    WriteNamed("d01/Granite-Quartz Notes.md", "nothing here but hull\n", {"hull"});
    Index();
  }

  void Index() {
    Outcome add = Run({"/Paths", "add", tree_});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    Outcome reindex = Run({"/Reindex", tree_});
    ASSERT_EQ(reindex.exitCode, 0) << reindex.out << reindex.err;
  }

  static uint32_t Pick(std::mt19937& rng, uint32_t n) { return static_cast<uint32_t>(rng() % n); }

  static std::string PickWord(std::mt19937& rng, const std::vector<VocabWord>& vocab) {
    int total = 0;
    for (const VocabWord& w : vocab) total += w.weight;
    int at = static_cast<int>(Pick(rng, static_cast<uint32_t>(total)));
    for (const VocabWord& w : vocab) {
      if (at < w.weight) return w.text;
      at -= w.weight;
    }
    return vocab.back().text;
  }

  // The relative path of file i: spread over folders at several depths,
  // mostly .txt, some .md.
  static std::string RelativePath(int i) {
    static const char* const kFolders[] = {"d01/", "d02/", "d02/d03/", "d04/d05/d06/"};
    return StrFormat("%sn%04d%s", kFolders[i % 4], i, i % 5 == 4 ? ".md" : ".txt");
  }

  // Writes file i from the vocabulary (and `extra` words) and records what
  // it holds.
  void WriteFile(int i, std::mt19937& rng, const std::vector<VocabWord>& extra = {}) {
    std::vector<VocabWord> vocab(std::begin(kVocab), std::end(kVocab));
    vocab.insert(vocab.end(), extra.begin(), extra.end());
    GeneratedFile file;
    std::vector<std::string> lines;
    const int lineCt = 1 + static_cast<int>(Pick(rng, 4));
    for (int l = 0; l < lineCt; ++l) {
      std::string line;
      const int wordCt = 2 + static_cast<int>(Pick(rng, 7));
      for (int k = 0; k < wordCt; ++k) {
        std::string word = PickWord(rng, vocab);
        file.words.insert(word);
        // Capitals now and then; the index and the phrase check ignore case.
        const uint32_t look = Pick(rng, 30);
        if (look < 3) {
          word[0] = static_cast<char>(word[0] - 'a' + 'A');
        } else if (look == 3) {
          for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
        }
        if (!line.empty()) {
          const uint32_t sep = Pick(rng, 12);
          line += sep == 0 ? ", " : sep == 1 ? ". " : sep == 2 ? std::string(" ") + kFiller[Pick(rng, 5)] + " " : " ";
        }
        line += word;
      }
      // The two phrase words next to each other, in either order.
      const uint32_t put = Pick(rng, 40);
      if (put < 2) line += " amber falcon";
      else if (put == 2) line += " Falcon Amber";
      else if (put == 3) line += " falcon with amber";
      if (put <= 3) file.words.insert({"amber", "falcon"});
      lines.push_back(line);
    }
    if (i % 97 == 13) {
      lines.back() += " " + std::string(kRareWord);
      file.words.insert(kRareWord);
    }

    const bool crlf = i % 7 == 3;
    std::string text;
    for (const std::string& line : lines) text += line + (crlf ? "\r\n" : "\n");
    file.text = Lower(text);

    // Some files with a byte-order mark: UTF-8, UTF-16 in both byte orders.
    std::string bytes;
    if (i % 23 == 5) {
      bytes = "\xEF\xBB\xBF" + text;
    } else if (i % 29 == 7 || i % 31 == 11) {
      const bool little = i % 29 == 7;
      bytes = little ? "\xFF\xFE" : "\xFE\xFF";
      for (char c : text) {
        bytes += little ? c : '\0';
        bytes += little ? '\0' : c;
      }
    } else {
      bytes = text;
    }

    Store(RelativePath(i), bytes, std::move(file));
  }

  // Writes a file of plain text whose name holds words of the vocabulary.
  void WriteNamed(const std::string& rel, const std::string& text, std::set<std::string> words) {
    GeneratedFile file;
    file.words = std::move(words);
    file.text = Lower(text);
    Store(rel, text, std::move(file));
  }

  void Store(const std::string& rel, const std::string& bytes, GeneratedFile file) {
    Write(tree_ + rel, bytes);
    const fs::path p = tree_ + rel;
    file.nameWords = NameTokens(p.parent_path().string(), p.filename().string());
    file.path = Lower(p.string());
    files_[rel] = std::move(file);
  }

  std::set<std::string> Expected(const Query& q) const {
    std::set<std::string> names;
    for (const auto& [rel, file] : files_) {
      bool all = true;
      for (const Condition& c : q.conditions) all = all && c.MetBy(file);
      if (all) names.insert(rel);
    }
    return names;
  }

  // Runs every query, without a folder and with the tree as folder, and
  // compares the listed names with the generator's.
  void CheckQueries(const std::vector<Query>& queries) {
    for (const Query& q : queries) {
      const std::set<std::string> expected = Expected(q);
      for (bool inFolder : {false, true}) {
        SCOPED_TRACE(StrFormat("search text [%s]%s", q.text, inFolder ? " in the tree" : ""));
        std::vector<std::string> args{"/Search"};
        if (inFolder) args.push_back(tree_);
        for (const char* a : {"--text", q.text, "--format", "tsv", "--max", "5000"}) args.push_back(a);
        Outcome run = Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::set<std::string> listed = TsvNames(run.out);
        EXPECT_EQ(Describe(listed, expected), "");
        const size_t n = listed.size();
        EXPECT_NE(run.err.find(StrFormat("%zu %s  (Searched ", n, n == 1 ? "File" : "Files")), std::string::npos)
            << run.err;
      }
    }
  }

  // The differences between what was listed and what was expected; empty
  // when they agree.
  static std::string Describe(const std::set<std::string>& listed, const std::set<std::string>& expected) {
    std::string missing, extra;
    for (const std::string& name : expected)
      if (!listed.count(name)) missing += " " + name;
    for (const std::string& name : listed)
      if (!expected.count(name)) extra += " " + name;
    if (missing.empty() && extra.empty()) return "";
    return StrFormat("%zu listed, %zu expected; missing:%s; not expected:%s", listed.size(), expected.size(),
                     missing.c_str(), extra.c_str());
  }

  std::map<std::string, GeneratedFile> files_;  // by path relative to the tree
};

TEST_F(SearchGenerated, EachSearchListsExactlyTheFilesHoldingItsWords) {
  // Every query must tell files apart: some found, some not.
  for (const Query& q : Queries()) {
    const size_t n = Expected(q).size();
    EXPECT_GT(n, 0u) << q.text;
    EXPECT_LT(n, files_.size()) << q.text;
  }
  CheckQueries(Queries());
}

TEST_F(SearchGenerated, WildcardsFollowTheIndexAsItChanges) {
  // The wildcards are expanded once and their plans stored.
  std::vector<Query> wildcards;
  for (const Query& q : Queries())
    for (const Condition& c : q.conditions)
      if (c.kind == Condition::kPattern) {
        wildcards.push_back(q);
        break;
      }
  CheckQueries(wildcards);

  // New files bring new words for each wildcard, "segment" in a partition
  // that "*ment" had none in; some files are rewritten, some deleted.
  const std::vector<VocabWord> added = {{"gravity", 6}, {"collar", 6}, {"segment", 6}, {"hell", 6}};
  std::mt19937 rng(7);
  for (int i = kFileCount; i < kFileCount + 30; ++i) WriteFile(i, rng, added);
  for (int i = 1; i < kFileCount; i += 37) {
    WriteFile(i, rng, added);
    fs::last_write_time(tree_ + RelativePath(i), fs::file_time_type::clock::now() + std::chrono::hours(1));
  }
  for (int i = 0; i < kFileCount; i += 53) {
    fs::remove(tree_ + RelativePath(i));
    files_.erase(RelativePath(i));
  }
  Outcome reindex = Run({"/Reindex", tree_});
  ASSERT_EQ(reindex.exitCode, 0) << reindex.out << reindex.err;

  std::vector<Query> after = Queries();
  after.push_back({"segment", {Word("segment")}});
  after.push_back({"gravity hell", {Word("gravity"), Word("hell")}});
  CheckQueries(after);
}

}  // namespace
}  // namespace uitest
