// The fixed noise-word list and the set that holds it.
#include "text/NoiseWords.h"

// MakeBounds in the header must follow this list: "through" gives 't' its bound of 8, and a word
// longer than its first letter's bound minus one would be refused by PossibleMatch before it is
// ever looked up.
const std::array<std::string_view, 116> kNoiseWords = {
    "about", "after",   "all",    "also",    "an",      "and",   "another", "any",   "are",
    "as",    "at",      "be",     "because", "been",    "before", "being",  "between", "both",
    "but",   "by",      "came",   "can",     "come",    "could", "did",     "do",    "does",
    "each",  "else",    "for",    "from",    "get",     "got",   "had",     "has",   "have",
    "he",    "her",     "here",   "him",     "himself", "his",   "how",     "if",    "in",
    "into",  "is",      "it",     "its",     "just",    "like",  "make",    "many",  "me",
    "might", "more",    "most",   "much",    "must",    "my",    "never",   "no",    "now",
    "of",    "on",      "only",   "or",      "other",   "our",   "out",     "over",  "re",
    "said",  "same",    "see",    "should",  "since",   "so",    "some",    "still", "take",
    "than",  "that",    "the",    "their",   "them",    "then",  "there",   "these", "they",
    "this",  "those",   "through", "to",     "too",     "under", "up",      "use",   "very",
    "want",  "was",     "way",    "we",      "well",    "were",  "what",    "when",  "where",
    "which", "while",   "who",    "will",    "with",    "would", "you",     "your",
};

bool CMapStrToInt_StaticCache::LoadNoiseWords() {
  // A second call leaves the set as it is, so values set since the first load are not put back to
  // 1.
  if (loaded_) return false;
  // The value is only a marker: IsNoiseWord asks Contains, never the value.
  for (std::string_view w : kNoiseWords) SetAt(w, 1);
  loaded_ = true;
  return true;
}
