// Reading Outlook data files: the messages of a real file against an
// independent listing, one message by id, stored names and message texts,
// and damaged files, including one that crashes the library itself.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "PstFixture.h"
#include "fulltext/PstIndexer.h"
#include "readers/PstReader.h"

namespace {

using psttest::EnronPst;
using psttest::ReadAll;
using psttest::TempDir;

// No child of this process is left, running or unreaped.
bool NoChildLeft() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// The read and the listing are compared index by index, so the reader must walk the messages in
// the same order the listing records them, not merely return the same set.
TEST(PstReader, MessagesMatchTheIndependentListing) {
  const std::vector<psttest::ListedMessage> listed = psttest::ReadListing();
  // The size check on both vectors comes before the loop so that indexing listed[i] and read[i]
  // can never run past either one.
  ASSERT_EQ(listed.size(), 71u) << "the listing of the fixture";

  util::Status status;
  // Status is asserted ok before any field is compared, so a failed or partial read shows as one
  // clear failure instead of dozens of field mismatches.
  const std::vector<PstMessage> read = ReadAll(EnronPst(), &status);
  ASSERT_TRUE(status.ok()) << status.ToString();
  ASSERT_EQ(read.size(), listed.size());

  std::set<uint64_t> ids;
  std::set<std::string> folders;
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i) + ": " + listed[i].subject);
    EXPECT_EQ(read[i].folder, listed[i].folder);
    EXPECT_EQ(read[i].sender, listed[i].sender);
    EXPECT_EQ(read[i].subject, listed[i].subject);
    // hasSubject must be true exactly when the listing has a non-empty subject; an empty subject
    // in the listing means the message has none.
    EXPECT_EQ(read[i].hasSubject, !listed[i].subject.empty());
    // The id becomes Uri.ExternalID: positive, unique, an int.
    EXPECT_GT(read[i].id, 0u);
    EXPECT_LE(read[i].id, static_cast<uint64_t>(INT_MAX));
    // set::insert returns false in .second when the id is already present, so a repeated id fails
    // here.
    EXPECT_TRUE(ids.insert(read[i].id).second);
    EXPECT_GT(read[i].modN, 0u);
    EXPECT_FALSE(read[i].body.empty());
    folders.insert(read[i].folder);
  }
  // Only folders that hold at least one message are inserted above, so empty folders in the file
  // do not appear in this expected set.
  EXPECT_EQ(folders, (std::set<std::string>{"TW-Commercial Group", "Systems", "Sent Items", "Personal",
                                            "MLOKAY (Non-Privileged)"}));
  // Checked after the read so that no child process started during reading may outlive it, running
  // or as an unreaped zombie.
  EXPECT_TRUE(NoChildLeft());
}

// The walk and the single-message lookup must render byte-identical text for the same message.
TEST(PstReader, OneMessageByIdGivesTheTextOfTheWalk) {
  const std::vector<PstMessage> all = ReadAll(EnronPst());
  ASSERT_EQ(all.size(), 71u);
  const PstMessage& first = all.front();
  // rfind with start position 0 can only match at offset 0, so comparing its result with 0 is a
  // starts-with check on the rendered text of the first message.
  EXPECT_EQ(CPstIndexer::MessageText(first).rfind("Folder: TW-Commercial Group\r\nID: " + std::to_string(first.id) +
                                                    "\r\nSubject: New OBA's\r\n",
                                                0),
            0u);

  size_t noSubject = 0;
  while (noSubject < all.size() && all[noSubject].hasSubject) ++noSubject;
  ASSERT_LT(noSubject, all.size());

  // One indexer is reused for all four lookups, so a lookup must not depend on, or spoil, the
  // state left by the one before.
  CPstIndexer pst;
  // The first message, one deep in another folder, the last one (directly
  // in a folder that also has subfolders) and the one without a subject.
  for (size_t i : {size_t{0}, size_t{30}, size_t{70}, noSubject}) {
    SCOPED_TRACE(all[i].subject);
    std::string text;
    util::Status status = pst.ReadMessageText(EnronPst(), all[i].id, text);
    ASSERT_TRUE(status.ok()) << status.ToString();
    EXPECT_EQ(text, CPstIndexer::MessageText(all[i]));
  }
  // A message without a subject is rendered with the placeholder line rather than an empty Subject
  // line.
  EXPECT_NE(CPstIndexer::MessageText(all[noSubject]).find("\r\nSubject: <no subject>\r\n"), std::string::npos);
}

TEST(PstReader, UnknownMessageIdIsAFailedRead) {
  CPstIndexer pst;
  // The ids are zero, a number no item uses, and the id of a folder rather than a message; each
  // must fail in the same way.
  for (uint64_t id : {uint64_t{0}, uint64_t{12345}, uint64_t{32962} /* a folder's id */}) {
    // Starting from "old" shows that a failed lookup clears the output text instead of leaving
    // what the caller passed in.
    std::string text = "old";
    util::Status status = pst.ReadMessageText(EnronPst(), id, text);
    EXPECT_TRUE(psttest::Failed(status)) << id;
    EXPECT_EQ(status.message(), CPstReader::kErrReading) << id;
    EXPECT_EQ(text, "") << id;
  }
}

// Files that exist but cannot be parsed must fail with kErrOpening, while paths that cannot be
// read as a file at all (missing, a folder, a pipe) must fail with kErrReading.
TEST(PstReader, DamagedOrUnreadableFilesFailWithTheirText) {
  TempDir dir;
  const std::string whole = psttest::ReadBytes(EnronPst());
  // The fixture must be well over the 512-byte header-only copy, so that both the header copy and
  // the half copy are clearly truncated.
  ASSERT_GT(whole.size(), 1000000u);
  // A fixed seed makes the random bytes the same on every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  std::string garbage(100000, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());
  std::string badMagic = whole;
  // Only the first byte is changed, so everything after the file's signature is still intact.
  badMagic[0] = 'X';
  const std::string fifo = dir.Path("pipe.pst");
  // mkfifo returns 0 on success; nothing ever opens the pipe for writing during the read.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    const char* what;
    std::string path;
    const char* error;
  } cases[] = {
      {"empty file", dir.Write("empty.pst", ""), CPstReader::kErrOpening},
      {"random bytes", dir.Write("garbage.pst", garbage), CPstReader::kErrOpening},
      {"header only", dir.Write("header.pst", whole.substr(0, 512)), CPstReader::kErrOpening},
      {"cut in half", dir.Write("half.pst", whole.substr(0, whole.size() / 2)), CPstReader::kErrOpening},
      {"wrong signature", dir.Write("magic.pst", badMagic), CPstReader::kErrOpening},
      {"missing file", dir.Path("missing.pst"), CPstReader::kErrReading},
      {"a folder", dir.Path(""), CPstReader::kErrReading},
      {"a pipe with no writer", fifo, CPstReader::kErrReading},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    util::Status status;
    std::vector<PstMessage> read = ReadAll(c.path, &status);
    EXPECT_TRUE(psttest::Failed(status));
    EXPECT_EQ(status.message(), c.error);
    // A failed read must also leave the message list empty, with no partial results.
    EXPECT_TRUE(read.empty());
    EXPECT_TRUE(NoChildLeft());
  }
}

// Random blocks written over the file: with libpst 0.6.76 this copy makes
// the library itself crash while it parses the folders. The read must end
// as a failure with an error text and leave this process running.
TEST(PstReader, CrashInsideTheLibraryIsAFailedRead) {
  TempDir dir;
  std::string bytes = psttest::ReadBytes(EnronPst());
  // The fixed seed makes the same corrupted copy every run; a different seed may not trigger the
  // crash at all.
  std::mt19937 rng(58);
  for (int block = 0; block < 200; ++block) {
    // Offsets start at 512, so the first 512 bytes stay intact. The largest offset is bytes.size()
    // - 89 and len is at most 63, so the last byte written is at size - 27, still inside the
    // buffer.
    const size_t off = 512 + rng() % (bytes.size() - 600);
    const size_t len = 1 + rng() % 63;
    for (size_t i = 0; i < len; ++i) bytes[off + i] = static_cast<char>(rng() & 0xff);
  }
  const std::string path = dir.Write("corrupt.pst", bytes);

  util::Status status;
  ReadAll(path, &status);
  // A reader that survives this copy cannot test the crash path, so the test is skipped rather
  // than failed.
  if (status.ok()) {
    GTEST_SKIP() << "this libpst reads the damaged copy without crashing";
  }
  EXPECT_TRUE(psttest::Failed(status));
  const std::string& error = status.message();
  // Depending on where the damage is met, the failure is reported either while opening or while
  // processing the folders; both texts are accepted.
  EXPECT_TRUE(error == CPstReader::kErrProcessing || error == CPstReader::kErrOpening) << error;
  EXPECT_TRUE(NoChildLeft());
}

TEST(PstReader, CancelFromTheMessageCallbackStopsTheRead) {
  CPstReader reader;
  int seen = 0;
  // The callback returns true for the first and second messages and false on the third, so exactly
  // three are seen before the read stops.
  util::Status status = reader.Read(EnronPst(), 0, [&](const PstMessage&) { return ++seen < 3; });
  EXPECT_TRUE(status.Is(util::Status::Code::kCancelled));
  EXPECT_EQ(seen, 3);
  // A cancel is reported by its status code alone, with an empty error text.
  EXPECT_EQ(status.message(), "");
  EXPECT_TRUE(NoChildLeft());
}

// Builds a message with a fixed id and only a folder and a subject; hasSubject is set from the
// subject the same way the reader sets it.
PstMessage Message(std::string folder, std::string subject) {
  PstMessage m;
  m.id = 2097188;
  m.folder = std::move(folder);
  m.subject = std::move(subject);
  m.hasSubject = !m.subject.empty();
  return m;
}

TEST(PstStoredName, FolderSubjectAndFileLowerCased) {
  const std::string longSubject(300, 'S');
  const std::string longFolder(300, 'F');
  // "é" is two bytes but one character; a cut never splits it.
  std::string accents;
  // 300 copies of a two-byte character give 600 bytes but only 300 characters.
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
  // The stored name is lowercased and cut to 275 characters. "#inbox: " takes 8 and "> mail.pst"
  // takes 10, leaving 257 subject characters. With a long folder, "#" and ": " take 3, leaving 262
  // folder characters and no subject. For the accented text, 257 characters make 514 bytes, so the
  // limit counts characters, not bytes. Non-ASCII bytes are not lowercased.
  struct Case {
    const char* what;
    PstMessage m;
    std::string file;
    std::string name;
  } cases[] = {
      {"plain", Message("TW-Commercial Group", "New OBA's"), "Enron.PST", "#tw-commercial group: new oba's> enron.pst"},
      {"no subject", Message("Personal", ""), "a.pst", "#personal: <no subject>> a.pst"},
      {"subject with '>'", Message("Inbox", "RE: a > b"), "mail.pst", "#inbox: re: a > b> mail.pst"},
      {"UTF-8 kept as it is", Message("Posteingang", "\xC3\x9C" "ber"), "x.pst", "#posteingang: \xC3\x9C" "ber> x.pst"},
      {"long subject cut to 275 characters", Message("Inbox", longSubject), "mail.pst",
       "#inbox: " + std::string(275 - 8 - 10, 's') + "> mail.pst"},
      {"long folder cut, subject dropped", Message(longFolder, "hello"), "mail.pst",
       "#" + std::string(275 - 3 - 10, 'f') + ": > mail.pst"},
      {"cut between characters", Message("Inbox", accents), "mail.pst",
       "#inbox: " + accents.substr(0, 2 * (275 - 8 - 10)) + "> mail.pst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CPstIndexer::StoredName(c.m, c.file), c.name);
  }
}

// The lines appear in a fixed order, each ending in CRLF. Empty To, Cc and Bcc lines are left out,
// an empty subject or body gets a placeholder, and a body that already ends in CRLF gets no second
// CRLF.
TEST(PstMessageText, LabelledLines) {
  PstMessage full = Message("Sent Items", "Budget");
  full.id = 42;
  full.to = "Ann; Bob";
  full.cc = "Carl";
  full.bcc = "Dora";
  full.body = "Numbers attached.\r\n";
  PstMessage bare = Message("Drafts", "");
  bare.id = 7;
  struct Case {
    const char* what;
    PstMessage m;
    std::string text;
  } cases[] = {
      {"every field", full,
       "Folder: Sent Items\r\nID: 42\r\nSubject: Budget\r\nTo: Ann; Bob\r\nCc: Carl\r\nBcc: Dora\r\n"
       "Body: Numbers attached.\r\n"},
      {"no subject, recipients or body", bare, "Folder: Drafts\r\nID: 7\r\nSubject: <no subject>\r\nBody: <no body>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CPstIndexer::MessageText(c.m), c.text);
  }
}

// Each byte of an invalid sequence becomes its own three-byte replacement character. That is why
// the two-byte cut gives two replacements, the surrogate three, and the out-of-range sequence
// four.
TEST(MakeValidUtf8, InvalidSequencesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"ASCII", "plain text", "plain text"},
      {"valid two, three and four bytes", "\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x98\x80"},
      {"single-byte code page text", "caf\xE9!", "caf" + r + "!"},
      {"stray continuation byte", "a\x80z", "a" + r + "z"},
      {"sequence cut at the end", "ok\xE2\x80", "ok" + r + r},
      {"overlong slash", "\xC0\xAF", r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string s = c.in;
    MakeValidUtf8(s);
    EXPECT_EQ(s, c.out);
  }
}

}  // namespace
