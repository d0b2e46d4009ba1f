// Messages inside an Outlook data file as items of the index. When a .pst
// file is indexed, every message becomes a Uri row of its own (reader kind
// :pst, ExternalID = the message's id, a stored name that says folder,
// subject and file), with the words of its folder, subject, recipients and
// body. The viewer asks for one message by its id and gets the same text.
#pragma once

#include <cstdint>
#include <string>

#include "fulltext/PstReader.h"

class CPstIndexer {
 public:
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

  // Display mode: the text of the message `id` of the file at `path`.
  // False with the reason in `error` when the file cannot be read or holds
  // no such message.
  bool ReadMessageText(const std::string& path, uint64_t id, std::string& text, std::string& error);

  CPstReader& Reader() { return reader_; }

 private:
  CPstReader reader_;
};
