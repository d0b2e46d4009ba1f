// The per-user registry store: values survive in the file, keys and names
// ignore case, trees delete cleanly, writers in several processes keep each
// other's values, and a broken file never stops the program.
#include "platform/Registry.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/Folders.h"

using platform::RegistryStore;
using testsupport::Child;
using testsupport::ReadFile;
using testsupport::TempHome;
using testsupport::WriteFile;

namespace {

const char* kSettings = "SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings";

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

// Writes every kind of text and both ends of the 32-bit range through one store, then reads them
// back through a second store opened on the same file.
TEST(RegistryTest, TextsRoundTripThroughTheFile) {
  TempHome home;
  const std::string file = home.Path("config/Quenwick/registry");
  // Each value must come back byte for byte: empty text, both line-break styles, characters with a
  // meaning in a text format (= [ ] ; # quotes backslash %), control bytes including an embedded
  // NUL, multibyte UTF-8 and outer blanks. The last case puts such characters in the value name
  // itself.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Empty", ""},
      {"Path", "/home/me/My Documents/"},
      {"Newlines", "line one\nline two\r\n"},
      {"Specials", "100% [done] a=b ; # \"quoted\" \\back\\"},
      {"Controls", std::string("nul\0tab\tbell\x07 del\x7f", 21)},
      {"Utf8", "don\xe2\x80\x99t \xc3\xa9t\xc3\xa9"},
      {"Blanks", "  padded  "},
      {"name=with[brackets]\nand newline", "value"},
  };
  {
    // The writing store lives in its own scope, so every read below goes through a store that
    // never held these values in memory. Comparing ToString() with "OK" prints the error text if a
    // write fails.
    RegistryStore store(file);
    for (const auto& [name, value] : cases) ASSERT_EQ(store.SetString(kSettings, name, value).ToString(), "OK");
    ASSERT_TRUE(store.SetDword(kSettings, "Max", 0xFFFFFFFFu).ok());
    ASSERT_TRUE(store.SetDword(kSettings, "Zero", 0).ok());
  }
  RegistryStore again(file);
  for (const auto& [name, value] : cases) {
    std::string got;
    ASSERT_TRUE(again.GetString(kSettings, name, &got)) << name;
    EXPECT_EQ(got, value) << name;
  }
  // Starts at 1 rather than 0, so the "Zero" check can only pass if GetDword really wrote 0.
  uint32_t dword = 1;
  ASSERT_TRUE(again.GetDword(kSettings, "Max", &dword));
  EXPECT_EQ(dword, 0xFFFFFFFFu);
  ASSERT_TRUE(again.GetDword(kSettings, "Zero", &dword));
  EXPECT_EQ(dword, 0u);
  EXPECT_FALSE(again.WasCorrupt());
  // One name per case plus "Max" and "Zero": 8 + 2 = 10. A smaller count would mean two names
  // collapsed into one when written or parsed.
  EXPECT_EQ(again.ValueNames(kSettings).size(), cases.size() + 2);
}

// A value holds one type. Reading it with the other type's getter fails instead of converting, and
// a missing name or a missing key both give false.
TEST(RegistryTest, TypesAreKeptApart) {
  TempHome home;
  RegistryStore store(home.Path("config/registry"));
  ASSERT_TRUE(store.SetDword(kSettings, "AutoIndex", 1).ok());
  std::string text;
  EXPECT_FALSE(store.GetString(kSettings, "AutoIndex", &text));
  uint32_t dword = 0;
  EXPECT_FALSE(store.GetDword(kSettings, "Missing", &dword));
  EXPECT_FALSE(store.GetDword("SOFTWARE\\Nowhere", "AutoIndex", &dword));
  // Writing a text under the same name replaces the number.
  ASSERT_TRUE(store.SetString(kSettings, "AutoIndex", "on").ok());
  EXPECT_FALSE(store.GetDword(kSettings, "AutoIndex", &dword));
  ASSERT_TRUE(store.GetString(kSettings, "AutoIndex", &text));
  EXPECT_EQ(text, "on");
}

TEST(RegistryTest, KeysAndNamesIgnoreCase) {
  TempHome home;
  RegistryStore store(home.Path("config/registry"));
  ASSERT_TRUE(store.SetDword("SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings", "OptMaxRows", 5000).ok());
  ASSERT_TRUE(store.SetDword("software\\QUENWICK\\lookwise5.6\\app settings\\", "optmaxrows", 700).ok());
  uint32_t dword = 0;
  // A leading backslash and another mix of case still reach the same key and value.
  ASSERT_TRUE(store.GetDword("\\Software\\Quenwick\\Lookwise5.6\\APP SETTINGS", "OPTMAXROWS", &dword));
  EXPECT_EQ(dword, 700u);
  // One value, keeping the case it was first written with.
  EXPECT_EQ(store.ValueNames(kSettings), std::vector<std::string>{"OptMaxRows"});
  // An intermediate key that was never written to directly still exists, because it lies on the
  // path of a written key.
  EXPECT_TRUE(store.KeyExists("software\\quenwick"));
  // Only direct children are listed, spelled as first written.
  EXPECT_EQ(store.SubKeyNames("SOFTWARE\\Quenwick"), std::vector<std::string>{"Lookwise5.6"});
}

TEST(RegistryTest, DeleteKeyTreeRemovesOnlyThatTree) {
  TempHome home;
  RegistryStore store(home.Path("config/registry"));
  ASSERT_TRUE(store.SetDword("SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings", "A", 1).ok());
  ASSERT_TRUE(store.SetDword("SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings\\Deeper\\Still", "B", 2).ok());
  // "App Settings2" starts with the text of the deleted key's name. It must survive, so deletion
  // matches whole path segments, not string prefixes.
  ASSERT_TRUE(store.SetDword("SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings2", "C", 3).ok());
  // A value on the parent key must also survive the deletion of a child tree.
  ASSERT_TRUE(store.SetDword("SOFTWARE\\Quenwick\\Lookwise5.6", "D", 4).ok());

  ASSERT_TRUE(store.DeleteKeyTree("software\\quenwick\\lookwise5.6\\app settings").ok());
  EXPECT_FALSE(store.KeyExists("SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings"));
  EXPECT_FALSE(store.KeyExists("SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings\\Deeper\\Still"));
  uint32_t dword = 0;
  EXPECT_TRUE(store.GetDword("SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings2", "C", &dword));
  EXPECT_TRUE(store.GetDword("SOFTWARE\\Quenwick\\Lookwise5.6", "D", &dword));
  EXPECT_EQ(store.SubKeyNames("SOFTWARE\\Quenwick\\Lookwise5.6"), std::vector<std::string>{"App Settings2"});
  // Deleting what is not there is no failure.
  EXPECT_TRUE(store.DeleteKeyTree("SOFTWARE\\Quenwick\\Never").ok());

  // A new store on the same file shows that the deletion reached the file, not just this object's
  // memory.
  RegistryStore reread(store.File());
  EXPECT_FALSE(reread.KeyExists("SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings\\Deeper"));
  EXPECT_TRUE(reread.KeyExists("SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings2"));
}

TEST(RegistryTest, DeleteValueAndCreateKey) {
  TempHome home;
  RegistryStore store(home.Path("config/registry"));
  // CreateKey makes a key with no values, which KeyExists still reports.
  ASSERT_TRUE(store.CreateKey("SOFTWARE\\Quenwick\\Lookwise5.6\\Log Filename").ok());
  EXPECT_TRUE(store.KeyExists("SOFTWARE\\Quenwick\\Lookwise5.6\\Log Filename"));
  EXPECT_TRUE(store.ValueNames("SOFTWARE\\Quenwick\\Lookwise5.6\\Log Filename").empty());
  ASSERT_TRUE(store.SetString(kSettings, "DBPath", "/x/").ok());
  // The value name is matched without regard to case, as key paths are.
  EXPECT_TRUE(store.DeleteValue(kSettings, "dbpath").ok());
  const util::Status again = store.DeleteValue(kSettings, "dbpath");
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(again.code(), util::Status::Code::kNotFound);  // nothing to delete is no write failure
  std::string text;
  EXPECT_FALSE(store.GetString(kSettings, "DBPath", &text));
}

// Writes that leave the content unchanged must not rewrite or replace the file. Writes that do
// change it must.
TEST(RegistryTest, WritingTheValuesItHoldsLeavesTheFileAlone) {
  TempHome home;
  const std::string file = home.Path("config/registry");
  RegistryStore store(file);
  ASSERT_TRUE(store.SetDword(kSettings, "OptMaxRows", 500).ok());
  ASSERT_TRUE(store.SetString(kSettings, "DBPath", "/x/").ok());
  // The stamp pairs the inode, which changes when the file is replaced by rename, with the
  // modification time in nanoseconds, which changes on any rewrite. The result of stat is not
  // checked.
  auto stamp = [&file] {
    struct stat st{};
    stat(file.c_str(), &st);
    return std::make_pair(st.st_ino, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec);
  };
  const auto before = stamp();
  // Each of these writes what the file holds: no rename, no new inode.
  RegistryStore other(file);
  // Because names ignore case, "optmaxrows" = 500 is the value already stored.
  EXPECT_TRUE(other.SetDword(kSettings, "optmaxrows", 500).ok());
  EXPECT_TRUE(other.SetString(kSettings, "DBPath", "/x/").ok());
  EXPECT_TRUE(other.SetDwords(kSettings, {{"OptMaxRows", 500}}).ok());
  // Creating a key that exists and deleting a tree that does not are both no-ops for the file.
  EXPECT_TRUE(other.CreateKey(kSettings).ok());
  EXPECT_TRUE(other.DeleteKeyTree("SOFTWARE\\Nobody").ok());
  EXPECT_EQ(stamp(), before);
  // A value of another type or text is a change.
  for (auto write : {+[](RegistryStore& s) { return s.SetString(kSettings, "OptMaxRows", "500"); },
                     +[](RegistryStore& s) { return s.SetString(kSettings, "DBPath", "/y/"); }}) {
    // Text "500" over the number 500 counts as a change because the type differs, even though the
    // digits match.
    const auto was = stamp();
    ASSERT_TRUE(write(other).ok());
    EXPECT_NE(stamp(), was);
  }
  std::string text;
  // The first store sees the text written through `other`, so a store rereads the file rather than
  // trusting its own copy.
  ASSERT_TRUE(store.GetString(kSettings, "DBPath", &text));
  EXPECT_EQ(text, "/y/");
}

TEST(RegistryTest, SeesWritesOfAnotherStoreObject) {
  TempHome home;
  RegistryStore a(home.Path("config/registry"));
  RegistryStore b(home.Path("config/registry"));
  uint32_t dword = 0;
  // Each store picks up the other's latest write without being reopened.
  ASSERT_TRUE(a.SetDword(kSettings, "X", 1).ok());
  ASSERT_TRUE(b.GetDword(kSettings, "X", &dword));
  EXPECT_EQ(dword, 1u);
  ASSERT_TRUE(b.SetDword(kSettings, "X", 2).ok());
  ASSERT_TRUE(a.GetDword(kSettings, "X", &dword));
  EXPECT_EQ(dword, 2u);
}

TEST(RegistryTest, WritersInTwoProcessesKeepEachOthersValues) {
  TempHome home;
  const std::string file = home.Path("config/Quenwick/registry");
  // Builds the body of a child process. It captures the file path and prefix by value because it
  // runs in another process.
  auto writer = [&](const char* prefix) {
    return [file, prefix](const Child::Channel& io) {
      // The parent signals both children one after the other, so their 40 writes each overlap in
      // time.
      io.Await();  // start together
      RegistryStore store(file);
      for (int i = 0; i < 40; ++i) {
        // A failed write makes the child exit with 1, and the parent's Wait check then fails.
        if (!store.SetDword(kSettings, std::string(prefix) + std::to_string(i), uint32_t(i)).ok()) return 1;
      }
      return 0;
    };
  };
  Child first(writer("first"));
  Child second(writer("second"));
  first.Io().Signal();
  second.Io().Signal();
  ASSERT_EQ(first.Wait(), 0);
  ASSERT_EQ(second.Wait(), 0);

  RegistryStore store(file);
  // 40 "first" names plus 40 "second" names. A writer that saved a stale copy of the file would
  // have dropped some of the other's names.
  EXPECT_EQ(store.ValueNames(kSettings).size(), 80u);
  for (int i = 0; i < 40; ++i) {
    uint32_t dword = 999;
    EXPECT_TRUE(store.GetDword(kSettings, "first" + std::to_string(i), &dword));
    EXPECT_TRUE(store.GetDword(kSettings, "second" + std::to_string(i), &dword));
  }
}

TEST(RegistryTest, CorruptStoreReadsEmptyAndIsSetAsideOnWrite) {
  const std::vector<std::string> broken = {
      "not a registry at all\n",
      "QuenwickRegistry 1\nOrphan=d:1\n",                       // value before any key
      "QuenwickRegistry 1\n[A]\nN=d:99999999999\n",             // out of range
      "QuenwickRegistry 1\n[A]\nN=s:bad %G1 escape\n",
      "QuenwickRegistry 1\n[A]\nN=s:cut off in the mid",        // no final newline
      std::string("\x00\x01\xff garbage", 11),
  };
  for (const std::string& text : broken) {
    SCOPED_TRACE(text);
    // A fresh home for each text, so set-aside files from earlier cases cannot satisfy the search
    // below.
    TempHome home;
    const std::string folder = home.Path("config/Quenwick/");
    mkdir(folder.c_str(), 0700);
    WriteFile(folder + "registry", text);

    RegistryStore store(folder + "registry");
    uint32_t dword = 0;
    // A corrupt file reads as an empty store. Even texts that contain key A are not partly used.
    EXPECT_FALSE(store.GetDword("A", "N", &dword));
    EXPECT_TRUE(store.WasCorrupt());
    // TakeCorruptionNote hands the note over and clears it, so the second call returns empty.
    std::string note = store.TakeCorruptionNote();
    EXPECT_NE(note.find("corrupt"), std::string::npos);
    EXPECT_EQ(store.TakeCorruptionNote(), "");  // reported once

    // The first write after corruption succeeds on a new file. The note now reports that the old
    // one was set aside.
    ASSERT_EQ(store.SetDword("A", "N", 5).ToString(), "OK");
    ASSERT_TRUE(store.GetDword("A", "N", &dword));
    EXPECT_EQ(dword, 5u);
    EXPECT_NE(store.TakeCorruptionNote().find("set aside"), std::string::npos);

    // The broken file is kept beside the new store, unchanged.
    std::string aside;
    for (const std::string& name : FilesIn(folder)) {
      // rfind(prefix, 0) == 0 is a starts-with test. The part of the name after the prefix is not
      // fixed, so the folder is searched.
      if (name.rfind("registry.corrupt-", 0) == 0) aside = name;
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(ReadFile(folder + aside), text);
    // The new file written by the store parses cleanly on its own.
    RegistryStore fresh(folder + "registry");
    ASSERT_TRUE(fresh.GetDword("A", "N", &dword));
    EXPECT_FALSE(fresh.WasCorrupt());
  }
}

// A missing file and a zero-byte file both read as an empty store and are not flagged as corrupt.
TEST(RegistryTest, EmptyOrMissingFileIsAnEmptyStore) {
  TempHome home;
  const std::string folder = home.Path("config/");
  RegistryStore missing(folder + "none");
  EXPECT_TRUE(missing.ValueNames(kSettings).empty());
  EXPECT_FALSE(missing.WasCorrupt());
  WriteFile(folder + "empty", "");
  RegistryStore empty(folder + "empty");
  EXPECT_FALSE(empty.KeyExists(kSettings));
  EXPECT_FALSE(empty.WasCorrupt());
}

// A regular file sits where a folder of the store's path must be created, so the write fails with
// a message instead of throwing or aborting.
TEST(RegistryTest, UnwritableFolderIsReportedNotCrashed) {
  TempHome home;
  const std::string blocker = home.Path("config/blocker");
  WriteFile(blocker, "a file where a folder should be");
  RegistryStore store(blocker + "/Quenwick/registry");
  const util::Status failed = store.SetDword(kSettings, "X", 1);
  EXPECT_FALSE(failed.ok());
  EXPECT_FALSE(failed.message().empty());
}

TEST(RegistryTest, UserStoreFollowsXdgConfigHome) {
  TempHome home;
  // The store folder is the program's folder under the config home that TempHome sets. The user
  // store's file is "registry" inside it.
  EXPECT_EQ(platform::RegistryFolder(), home.Path("config/Quenwick/"));
  EXPECT_EQ(RegistryStore::User().File(), home.Path("config/Quenwick/registry"));
}

}  // namespace
