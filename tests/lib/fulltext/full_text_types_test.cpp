// The reader kinds: names, ids, descriptions, and the FtsApp rows that
// describe them to the user.
#include <gtest/gtest.h>

#include "common/TestDb.h"
#include "db/AdoDb.h"
#include "readers/FullTextTypes.h"
#include "fulltext/FullTextTypesDb.h"

namespace {

// Checks how CFullTextTypes maps colon-prefixed kind names to ids (case-insensitively), sanitizes
// ids, describes a kind and encoding as text, recognizes audio extensions, and fills kind
// descriptions from FtsApp rows. The database test runs on each engine registered by
// LW_BOTH_ENGINES. Loading fails while the table is missing, and the row list keeps 16 entries
// whatever the table holds.
TEST(FullTextTypes, NamesAndIds) {
  CFullTextTypes types;
  struct Case {
    const char* name;
    int id;
  } cases[] = {
      {":none", 0},        {":ascii", 100},   {":acrobat", 200}, {":excel", 300},  {":powerpoint", 301},
      {":word", 302},      {":binexe", 400},  {":bindoc", 401},  {":media", 500},  {":ifilter", 700},
      {":docx", 800},      {":archive", 801}, {":oo", 802},      {":pages", 803},  {":pdf", 1000},
      {":pst", 1100},      {":PDF", 1000},    {":DocX", 800},
  };
  for (const Case& c : cases) {
    // The -5 sentinel lets the failed lookups below show that id is left untouched.
    int id = -5;
    EXPECT_TRUE(types.GetTypeId(c.name, id)) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(CFullTextTypes::Sanitize(c.id), c.id);
  }
  int id = -5;
  // The leading colon is required, so a bare "pdf" is not found.
  EXPECT_FALSE(types.GetTypeId("pdf", id));
  EXPECT_FALSE(types.GetTypeId(":unknown", id));
  EXPECT_EQ(id, -5);
  // 18 cases give 16 rows because ":PDF" and ":DocX" are case variants of names already listed.
  EXPECT_EQ(types.Rows().size(), 16u);
  // Anything outside the listed ids, including gaps such as 303 and 1001, sanitizes to 0, the id
  // of ":none".
  for (int bad : {-1, 1, 99, 303, 1001, 999999}) EXPECT_EQ(CFullTextTypes::Sanitize(bad), 0) << bad;
}

TEST(FullTextTypes, TypeDescriptions) {
  CFullTextTypes types;
  struct Case {
    int kind;
    int encoding;
    bool display;
    const char* text;
  } cases[] = {
      {FTI_PDF, 0, false, ":pdf"},
      {FTI_PDF, 2, true, ":pdf"},
      {FTI_ASCII, TE_ASCII, false, ":ascii"},
      {FTI_ASCII, TE_UNICODE16B, false, ":unicode16b"},
      {FTI_ASCII, TE_UNICODE16L, true, "text (:unicode16l)"},
      {FTI_ASCII, TE_UNICODE8, false, ":unicode8"},
      {FTI_ASCII, 7, false, ":unicodeother"},
      {FTI_ASCII, 7, true, "text (:unicodeother)"},
      {12345, 0, false, ":unknown"},
  };
  // For plain text the display form wraps the encoding name in "text (...)". For PDF the display
  // flag changes nothing. Encoding 7 falls to ":unicodeother", and an unknown kind gives
  // ":unknown".
  for (const Case& c : cases) {
    std::string text;
    types.GetTypeDesc(text, c.kind, c.encoding, c.display);
    EXPECT_EQ(text, c.text) << c.kind << "/" << c.encoding;
  }
}

TEST(FullTextTypes, AudioExtensions) {
  for (const char* ext : {".mp3", ".MID", ".Wav", ".wma"}) EXPECT_TRUE(CFullTextTypes::IsAudioFileExt(ext)) << ext;
  // Matching needs the dot and the whole extension, so "mp3" and ".mp3x" both fail.
  for (const char* ext : {".avi", ".wmv", "mp3", ".mp3x", ""}) EXPECT_FALSE(CFullTextTypes::IsAudioFileExt(ext)) << ext;
}

class FtsAppRows : public testdb::EngineTest {};

TEST_P(FtsAppRows, DescriptionsComeFromTheDatabase) {
  MAdoDb db;
  ASSERT_TRUE(db.OpenConn(Conn())) << db.LastStatus().message();
  CFullTextTypes types;
  EXPECT_FALSE(LoadFtsAppRows(db, types));  // no table yet
  ASSERT_TRUE(db.Exec_NoRowCt(
      "CREATE TABLE FtsApp(FtsAppID int PRIMARY KEY, FtsAppDesc varchar(64), FtsAppOverview varchar(255))",
      Report::kLog));
  ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO FtsApp VALUES(800,'Microsoft: Word Docx','Text of .docx files')",
                              Report::kLog));
  ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO FtsApp VALUES(1000,'PDF: General',NULL)", Report::kLog));
  // Id 999 is no kind, and the check at the end shows it is skipped rather than added.
  ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO FtsApp VALUES(999,'Not a kind','x')", Report::kLog));

  ASSERT_TRUE(LoadFtsAppRows(db, types));
  EXPECT_EQ(types.Find(FTI_DOCX)->desc, "Microsoft: Word Docx");
  EXPECT_EQ(types.Find(FTI_DOCX)->overview, "Text of .docx files");
  EXPECT_EQ(types.Find(FTI_PDF)->desc, "PDF: General");
  // A NULL overview reads back as an empty string.
  EXPECT_EQ(types.Find(FTI_PDF)->overview, "");
  EXPECT_EQ(types.Find(FTI_OO)->desc, "");
  EXPECT_EQ(types.Find(999), nullptr);
  EXPECT_EQ(types.Rows().size(), 16u);
}

LW_BOTH_ENGINES(FtsAppRows);

}  // namespace
