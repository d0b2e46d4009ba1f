// Word, Excel and PowerPoint documents (reader kinds :word, :excel and
// :powerpoint) read through the office program (OfficeProcess.h), which the
// three readers of one indexer share. The text is laid out as the rest of
// the program expects it:
//
//   Word         the document's whole text
//   Excel        per sheet "*************************** Sheet [<name>] ***************************\r\n",
//                then row by row every non-empty cell followed by ",", a row
//                that had any ended by "\r\n"
//   PowerPoint   per slide "\r\n*************************** Slide [<n>] ***************************\r\n",
//                then the text of each shape followed by a space
//
// Without the office program every read fails with "Cannot invoke Word.
// (Please verify you have Word 2000 or newer installed)" and its kin, and the
// indexer keeps only the names and ":noopen" of such files.
#pragma once

#include <memory>
#include <string>

#include "readers/OfficeProcess.h"
#include "util/Status.h"

class COfficeReaderBase {
 public:
  explicit COfficeReaderBase(std::shared_ptr<fulltext::COfficeProcess> office) : office_(std::move(office)) {}

  // Whether the office program runs or can be started (it is then kept).
  bool IsInstalled();
  // Whether the last read stopped at the text cap.
  bool WasPartial() const { return partial_; }

 protected:
  // Reads `path` as `kind`, or says why not. `cannotInvoke` is the reader's
  // message for a missing office program.
  util::Status DoRead(const char* kind, const std::string& path, std::vector<fulltext::OfficeItem>& items,
                      const char* cannotInvoke);
  void Cap(std::string& text);

  std::shared_ptr<fulltext::COfficeProcess> office_;
  bool partial_ = false;
};

class CWordMgr : public COfficeReaderBase {
 public:
  using COfficeReaderBase::COfficeReaderBase;
  util::Status OpenReadAll(const std::string& path, std::string& text, const std::string& ext);
};

class CExcelMgr : public COfficeReaderBase {
 public:
  using COfficeReaderBase::COfficeReaderBase;
  util::Status OpenReadAll(const std::string& path, std::string& text);
};

class CPptMgr : public COfficeReaderBase {
 public:
  using COfficeReaderBase::COfficeReaderBase;
  util::Status OpenReadAll(const std::string& path, std::string& text, bool display);
};
