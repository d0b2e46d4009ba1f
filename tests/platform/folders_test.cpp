// The program's folders follow the environment with the usual fallbacks.
#include "platform/Folders.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

using testsupport::TempHome;

namespace {

// The four cases cover LOOKWISE_HOME set (it moves the data folder but not the registry folder),
// the XDG folders given with and without a final slash, everything unset, and everything empty.
// Each expected folder ends in exactly one slash.
TEST(FoldersTest, DataAndRegistryFoldersFollowTheEnvironment) {
  TempHome home;
  struct Case {
    const char* lookwiseHome;  // null: unset
    const char* dataHome;
    const char* configHome;
    std::string data, registry;
  };
  const std::string h = home.Path("home");
  const Case cases[] = {
      {"/opt/lw", "/d", "/c", "/opt/lw/", "/c/Quenwick/"},
      {nullptr, "/d/", "/c/", "/d/Lookwise5.6/", "/c/Quenwick/"},
      {nullptr, nullptr, nullptr, h + "/.local/share/Lookwise5.6/", h + "/.config/Quenwick/"},
      {"", "", "", h + "/.local/share/Lookwise5.6/", h + "/.config/Quenwick/"},  // empty counts as unset
  };
  for (const Case& c : cases) {
    // A null value unsets the variable rather than setting it empty, so the third case reaches the
    // fallbacks under the temporary home. Overwrite 1 replaces whatever the previous case left.
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    set("LOOKWISE_HOME", c.lookwiseHome);
    set("XDG_DATA_HOME", c.dataHome);
    set("XDG_CONFIG_HOME", c.configHome);
    EXPECT_EQ(platform::DataFolder(), c.data);
    EXPECT_EQ(platform::RegistryFolder(), c.registry);
  }
}

TEST(FoldersTest, RuntimeTempAndCurrentFoldersEndInSlash) {
  TempHome home;
  EXPECT_EQ(platform::TempFolder(), home.Path("tmp/"));
  // With TMPDIR gone the temp folder falls back to /tmp/, so the expectation before this depends
  // on the temporary home's own TMPDIR.
  unsetenv("TMPDIR");
  EXPECT_EQ(platform::TempFolder(), "/tmp/");
  EXPECT_EQ(platform::RuntimeFolder(), home.Path("run/Lookwise5.6/"));
  std::string current = platform::CurrentFolder();
  EXPECT_EQ(current.back(), '/');
  EXPECT_EQ(platform::ExecutablePath(), testsupport::ReadSelfExe());
}

}  // namespace
