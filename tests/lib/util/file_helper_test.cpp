// Path texts, existence and size on real files, and special folders from a
// user-dirs file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "util/FileHelper.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder below the system temporary folder, removed afterwards.
class TempFolder {
 public:
  // mkdtemp rewrites the XXXXXX in the writable buffer in place and returns null on failure. On
  // failure path_ stays empty, which the tests check before using it. On success a trailing slash
  // is added so that names can be appended directly.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "lw_util_XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern + "/" : "";
  }
  ~TempFolder() {
    std::error_code ignored;
    // remove_all takes an error_code so a failed cleanup reports through it instead of throwing
    // out of the destructor.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  // Creates any missing folders named in name, writes content as raw bytes and returns the full
  // path, so "sub/empty" also makes the folder sub.
  std::string Write(const std::string& name, const std::string& content) const {
    fs::create_directories(fs::path(path_ + name).parent_path());
    std::ofstream(path_ + name, std::ios::binary) << content;
    return path_ + name;
  }

 private:
  std::string path_;
};

// Sets an environment variable for the object's lifetime, then restores the earlier value, or
// unsets the variable if there was none. name_ keeps the caller's pointer, so the name must
// outlive the object; the tests pass literals.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Each row starts two copies from the same input. Ensuring a slash on "/" or "" changes nothing,
// and removing one from "/" keeps the root rather than leaving an empty text.
TEST(CFileHelper, TrailingSlash) {
  struct Case {
    const char* in;
    const char* ensured;
    const char* removed;
  };
  const Case cases[] = {
      {"/home/me", "/home/me/", "/home/me"},
      {"/home/me/", "/home/me/", "/home/me"},
      {"/", "/", "/"},
      {"", "", ""},
      {"rel", "rel/", "rel"},
  };
  for (const Case& c : cases) {
    std::string a = c.in, b = c.in;
    CFileHelper::EnsureTrailingBackSlash(a);
    CFileHelper::RemoveTrailingBackSlash(b);
    EXPECT_EQ(a, c.ensured) << c.in;
    EXPECT_EQ(b, c.removed) << c.in;
  }
}

TEST(CFileHelper, SplitsAndLastComponent) {
  struct Case {
    const char* full;
    const char* folder;
    const char* file;
    bool slash;
  };
  const Case cases[] = {
      {"/data/Old Reports/q1.pdf", "/data/Old Reports/", "q1.pdf", true},
      {"/data/sub/", "/data/sub/", "", true},
      {"/x", "/", "x", true},
      {"name.txt", "", "name.txt", false},
  };
  for (const Case& c : cases) {
    // Both outputs start as "stale" so each row shows that they are overwritten, including with an
    // empty text when there is no slash or no file part.
    std::string folder = "stale", file = "stale";
    EXPECT_EQ(CFileHelper::SplitPathFile(c.full, folder, file), c.slash) << c.full;
    EXPECT_EQ(folder, c.folder) << c.full;
    EXPECT_EQ(file, c.file) << c.full;
    std::string last = c.full;
    // RemovePath keeps only the last component, so it must equal the file part from the split,
    // e.g. "" for "/data/sub/".
    CFileHelper::RemovePath(last);
    EXPECT_EQ(last, c.file) << c.full;
  }
}

TEST(CFileHelper, Extension) {
  struct Case {
    const char* path;
    bool found;
    const char* ext;
  };
  const Case cases[] = {
      {"report.final.PDF", true, ".PDF"},  // case kept
      {"/a.b/readme", false, ""},          // a period in a folder is not an extension
      {"/home/me/.bashrc", true, ".bashrc"},
      {"*.txt", true, ".txt"},
      {"name.", true, "."},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    // A miss must clear ext to empty, not leave "stale". A hit takes from the last period of the
    // last component, so "report.final.PDF" gives ".PDF".
    std::string ext = "stale";
    EXPECT_EQ(CFileHelper::GetExtension(c.path, ext), c.found) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
}

TEST(CFileHelper, MakeLegalFilename) {
  // Only the characters in the last row and * become underscores; a leading period and non-ASCII
  // letters are kept as they are.
  EXPECT_EQ(CFileHelper::MakeLegalFilename(".txt"), ".txt");
  EXPECT_EQ(CFileHelper::MakeLegalFilename("café résumé.doc"), "café résumé.doc");
  EXPECT_EQ(CFileHelper::MakeLegalFilename(".t*t"), ".t_t");
  EXPECT_EQ(CFileHelper::MakeLegalFilename("a?b:c/d\\e\"f<g>h|i\nj"), "a_b_c_d_e_f_g_h_i_j");
}

TEST(CFileHelper, ExistenceAndSizeOnDisk) {
  TempFolder tmp;
  ASSERT_FALSE(tmp.path().empty());
  const std::string file = tmp.Write("it's a file.txt", "12345");
  const std::string empty = tmp.Write("sub/empty", "");
  const std::string link = tmp.path() + "link";
  // The link points at the text file, so the checks below show that DoesFileExist follows symbolic
  // links.
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);

  EXPECT_TRUE(CFileHelper::DoesFileExist(file));
  EXPECT_TRUE(CFileHelper::DoesFileExist(link));
  // A folder is not a file, while DoesFolderExist accepts the folder with or without its trailing
  // slash.
  EXPECT_FALSE(CFileHelper::DoesFileExist(tmp.path() + "sub/"));
  EXPECT_FALSE(CFileHelper::DoesFileExist(tmp.path() + "missing"));
  EXPECT_FALSE(CFileHelper::DoesFileExist(""));
  EXPECT_TRUE(CFileHelper::DoesFolderExist(tmp.path() + "sub/"));
  EXPECT_TRUE(CFileHelper::DoesFolderExist(tmp.path() + "sub"));
  EXPECT_FALSE(CFileHelper::DoesFolderExist(file));

  int64_t bytes = -1;
  EXPECT_TRUE(CFileHelper::GetFileSize(file, bytes));
  EXPECT_EQ(bytes, 5);
  EXPECT_TRUE(CFileHelper::GetFileSize(empty, bytes));
  EXPECT_EQ(bytes, 0);
  // Reset to -1 so the two failing calls can be shown to leave the out value untouched.
  bytes = -1;
  EXPECT_FALSE(CFileHelper::GetFileSize(tmp.path() + "missing", bytes));
  EXPECT_FALSE(CFileHelper::GetFileSize(tmp.path() + "sub/", bytes));
  EXPECT_EQ(bytes, -1);
}

TEST(CFileHelper, SpecialFoldersFollowUserDirs) {
  TempFolder tmp;
  // HOME and XDG_CONFIG_HOME both point into the temporary folder, so only the user-dirs file
  // written here is read; the home folder itself is never created.
  EnvVar home("HOME", tmp.path() + "home");
  EnvVar config("XDG_CONFIG_HOME", tmp.path() + "cfg");
  const std::string h = tmp.path() + "home/";

  // With no user-dirs file yet, the expected folders are default names below HOME, each with a
  // trailing slash.
  EXPECT_EQ(CFileHelper::GetSpecialFolder(sfHome), h);
  EXPECT_EQ(CFileHelper::GetSpecialFolder(sfDesktop), h + "Desktop/");
  EXPECT_EQ(CFileHelper::GetSpecialFolder(sfDocuments), h + "Documents/");

  tmp.Write("cfg/user-dirs.dirs",
            "# written by xdg-user-dirs-update\n"
            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
            "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  // $HOME in the file is replaced by the HOME value and a plain absolute path is taken as written;
  // both gain a trailing slash. The system and program folders are fixed paths that the file does
  // not change.
  EXPECT_EQ(CFileHelper::GetSpecialFolder(sfDesktop), h + "Schreibtisch/");
  EXPECT_EQ(CFileHelper::GetSpecialFolder(sfDocuments), "/srv/docs/");
  EXPECT_EQ(CFileHelper::GetSpecialFolder(sfSystem), "/usr/");
  EXPECT_EQ(CFileHelper::GetSpecialFolder(sfProgramFiles), "/opt/");
}

}  // namespace
