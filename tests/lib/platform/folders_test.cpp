// The program's folders follow the environment with the usual fallbacks.
#include "platform/Folders.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "common/TestSupport.h"

using testsupport::TempHome;

namespace {

// LOOKWISE_HOME, when set and not empty, is the data folder itself with a slash added ("/opt/lw"
// gives "/opt/lw/"); otherwise XDG_DATA_HOME gets "Lookwise5.6/" appended without doubling a slash
// ("/d/" gives "/d/Lookwise5.6/"). The registry folder comes only from XDG_CONFIG_HOME and ignores
// LOOKWISE_HOME.
TEST(FoldersTest, DataAndRegistryFoldersFollowTheEnvironment) {
  TempHome home;
  struct Case {
    const char* lookwiseHome;  // null: unset
    const char* dataHome;
    const char* configHome;
    std::string data, registry;
  };
  // The fallback expectations assume the home folder the code falls back to is this path inside
  // the temporary home.
  const std::string h = home.Path("home");
  const Case cases[] = {
      {"/opt/lw", "/d", "/c", "/opt/lw/", "/c/Quenwick/"},
      {nullptr, "/d/", "/c/", "/d/Lookwise5.6/", "/c/Quenwick/"},
      {nullptr, nullptr, nullptr, h + "/.local/share/Lookwise5.6/", h + "/.config/Quenwick/"},
      {"", "", "", h + "/.local/share/Lookwise5.6/", h + "/.config/Quenwick/"},  // empty counts as unset
  };
  for (const Case& c : cases) {
    // A null value unsets the variable, so no case inherits the previous case's value; an empty
    // string is set as "" rather than unset, which is what the last case relies on.
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    set("LOOKWISE_HOME", c.lookwiseHome);
    set("XDG_DATA_HOME", c.dataHome);
    set("XDG_CONFIG_HOME", c.configHome);
    // The environment changes between cases, so this only passes if DataFolder reads it afresh on
    // each call.
    EXPECT_EQ(platform::DataFolder(), c.data);
    EXPECT_EQ(platform::RegistryFolder(), c.registry);
  }
}

TEST(FoldersTest, RuntimeTempAndCurrentFoldersEndInSlash) {
  TempHome home;
  // With TMPDIR removed the answer becomes "/tmp/", so this first expectation depends on the
  // environment TempHome prepares.
  EXPECT_EQ(platform::TempFolder(), home.Path("tmp/"));
  unsetenv("TMPDIR");
  EXPECT_EQ(platform::TempFolder(), "/tmp/");
  EXPECT_EQ(platform::RuntimeFolder().value(), home.Path("run/Lookwise5.6/"));
  // The real working folder varies, so only its trailing slash is checked.
  std::string current = platform::CurrentFolder();
  EXPECT_EQ(current.back(), '/');
  EXPECT_EQ(platform::ExecutablePath(), testsupport::ReadSelfExe());
}

TEST(FoldersTest, WithoutXdgRuntimeDirTheSessionsRunFolderIsUsedWhenItIsTheUsers) {
  TempHome home;
  const std::string runUser = home.Path("run-user/");
  // For an effective uid of 1000 this is "<runUser>1000/".
  const std::string mine = runUser + std::to_string(geteuid()) + "/";
  const std::string session = home.Path("run/");
  struct Case {
    const char* name;
    bool xdgSet;
    // The arrange steps are cumulative and run in table order: the folder made in the first case
    // is removed in the third, and the file of the fourth is replaced by the link of the fifth.
    std::function<void()> arrange;
    std::string base;
  };
  const Case cases[] = {
      {"the variable wins", true, [&] { std::filesystem::create_directories(mine); }, session},
      {"the user's own folder", false, [] {}, mine},
      {"no such folder", false, [&] { std::filesystem::remove_all(runUser); }, ""},
      {"a file in its place", false,
       [&] {
         std::filesystem::create_directories(runUser);
         // Dropping the trailing slash names the entry itself, which becomes a regular file
         // instead of a folder.
         std::ofstream(mine.substr(0, mine.size() - 1)) << "x";
       },
       ""},
      {"a link in its place", false,
       [&] {
         std::filesystem::remove(mine.substr(0, mine.size() - 1));
         // The link points at a real, private folder, so only the refusal to follow links makes
         // this case give "".
         std::filesystem::create_symlink(session, mine.substr(0, mine.size() - 1));
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    if (c.xdgSet)
      setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::RuntimeBase(runUser), c.base);
  }
  // Only root may give the folder to another owner; the ids used just have to differ from root's.
  if (geteuid() == 0) {
    // A folder of another user is not taken.
    std::filesystem::remove(mine.substr(0, mine.size() - 1));
    std::filesystem::create_directories(mine);
    ASSERT_EQ(chown(mine.c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::RuntimeBase(runUser), "");
  }
  // Without the variable and without a session folder of this user, the
  // folder in /tmp is the one; with the real /run/user folder of this user,
  // that one.
  unsetenv("XDG_RUNTIME_DIR");
  // The real system folder varies by machine, so the expected value is built from what RuntimeBase
  // finds.
  const std::string real = platform::RuntimeBase();
  // For euid 1000 the fallback is "/tmp/Lookwise5.6-1000/".
  EXPECT_EQ(platform::RuntimeFolder().value(), real.empty() ? "/tmp/Lookwise5.6-" + std::to_string(geteuid()) + "/"
                                                    : real + "Lookwise5.6/");
}

}  // namespace
