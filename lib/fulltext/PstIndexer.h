// Messages inside an Outlook data file as items of the index. When a .pst
// file is indexed, every message becomes a Uri row of its own (reader kind
// :pst, ExternalID = the message's id, a stored name that says folder,
// subject and file), with the words of its folder, subject, recipients and
// body. The viewer asks for one message by its id and gets the same text.
#pragma once

#include <cstdint>
#include <string>

#include "fulltext/FileObject.h"
#include "fulltext/FullTextIndexer.h"
#include "readers/PstReader.h"
#include "text/String2.h"
#include "util/Maps.h"

class CPstIndexer {
 public:
  // The reader of kind 1100 for CFullTextIndexer::SetReader; each indexer
  // gets one of its own.
  static FtsReader MakeReader();

  // The reader: with a word map, a file object and mode -1 (indexing), every
  // message of load.path becomes its own row (see above); a message stored
  // with the same modification time is only marked as seen in load.buffer.
  // With mode > 0 (display), load.text gets the text of that message; with
  // mode -1 and no file to index, the texts of all messages one after the
  // other. Sets load.opened, or load.status when the file could not be read.
  // Returns false only when the user canceled.
  bool FullTextIndex(CFullTextIndexer& indexer, FtsLoad& load);

  // "#" + folder + ": " + subject + "> " + file name, lower-cased; a
  // message without a subject reads "<no subject>". The name is kept within
  // the 275 characters of Uri.UriExtText by shortening the subject (and, if
  // need be, the folder), never the file name after the last ">", which
  // ties the row to its file.
  static std::string StoredName(const PstMessage& m, const std::string& pstFileName);

  // The text indexed for a message and shown by the viewer: labelled lines
  // "Folder: ", "ID: ", "Subject: ", then "To: ", "Cc: ", "Bcc: " for the
  // recipient lists that are not empty, and "Body: " followed by the body,
  // or by "<no body>\r\n" when there is none.
  static std::string MessageText(const PstMessage& m);

  // Display mode: the text of the message `id` of the file at `path`, or
  // why there is none (NotFound when the file has no such message,
  // Cancelled when the user canceled).
  util::Status ReadMessageText(const std::string& path, uint64_t id, std::string& text);

  CPstReader& Reader() { return reader_; }

 private:
  bool IndexMessages(CFullTextIndexer& indexer, FtsLoad& load);
  // Writes one message as a row unless it is stored unchanged. False when
  // the user canceled.
  bool IndexMessage(CFullTextIndexer& indexer, FtsLoad& load, const PstMessage& m, uint64_t fileModN);
  bool ReadAllTexts(FtsLoad& load);

  CPstReader reader_;
  CFileObject item_;   // the data file's row with a message's stored name
  CMapStrToInt words_; // words of one message
  CString2 text_;      // text of one message
};
