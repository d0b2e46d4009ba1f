// The reader kinds of full-text indexing: every indexed extension names one
// kind (Extension.FtsAppID), and the kind picks the reader that turns a file
// into text. The kinds, their names and the text-file encodings are fixed
// here; the descriptions shown to the user are rows of the FtsApp table,
// filled in by LoadFtsAppRows (FullTextTypesDb.h) when a database is at hand.
#pragma once

#include <string>
#include <vector>

// Reader kind of a file type (the FtsApp id).
enum FtiLoader : int {
  FTI_NONE = 0,
  FTI_ASCII = 100,
  FTI_ACROBAT = 200,
  FTI_EXCEL = 300,
  FTI_POWERPOINT = 301,
  FTI_WORD = 302,
  FTI_BINEXE = 400,
  FTI_BINDOC = 401,
  FTI_MEDIA = 500,
  FTI_IFILTER = 700,
  FTI_DOCX = 800,
  FTI_ARCHIVE = 801,
  FTI_OO = 802,
  FTI_PAGES = 803,
  FTI_PDF = 1000,
  FTI_PST = 1100,
};

// Encoding of a text file, from its byte-order mark.
enum TEXTENCODING : int {
  TE_ASCII = 0,
  TE_UNICODE16B = 1,
  TE_UNICODE16L = 2,
  TE_UNICODE8 = 3,
};

// Partial-load state of a read: 0 before a read that accepts a note, 1 when
// only part of the file was loaded, 2 when the caller wants the whole file
// and no note.
enum FileLoadText : int {
  FLT_NONE = 0,
  FLT_PARTIAL = 1,
  FLT_NO_NOTE = 2,
};

class CFullTextTypes {
 public:
  // One kind with what the FtsApp table says about it (empty until loaded).
  struct Row {
    int id = 0;
    std::string name;      // ":ascii", ":pdf", ...
    std::string desc;      // FtsApp.FtsAppDesc
    std::string overview;  // FtsApp.FtsAppOverview
  };

  CFullTextTypes();

  // Case-insensitive lookup of a kind's name (":pdf" -> 1000).
  bool GetTypeId(const std::string& name, int& id) const;
  // The kind's name; for text files the encoding's name instead ("text
  // (:unicode16l)" with the display flag). ":unknown" for unknown kinds.
  void GetTypeDesc(std::string& text, int kind, int encoding, bool display) const;
  // `id` when it is a known kind, else 0.
  static int Sanitize(int id);
  // ".mp3", ".mid", ".wav" or ".wma", in any case.
  static bool IsAudioFileExt(const std::string& ext);
  // ":ascii", ":unicode16b", ":unicode16l", ":unicode8" or ":unicodeother".
  static const char* EncodingName(int encoding);

  // The fixed kinds, in id order, with any descriptions loaded so far.
  const std::vector<Row>& Rows() const { return rows_; }
  const Row* Find(int id) const;
  // Stores the FtsApp description of a known kind; false for unknown ids.
  bool SetDescription(int id, const std::string& desc, const std::string& overview);

 private:
  std::vector<Row> rows_;
};
