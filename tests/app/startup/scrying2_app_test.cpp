// The version cuts that name the program's locks and messages.
#include "startup/Scrying2App.h"

#include <gtest/gtest.h>

namespace {

TEST(Scrying2App, VersionIsCutBeforeTheGivenDot) {
  EXPECT_EQ(CScrying2App::GetVersion(1), "5");
  EXPECT_EQ(CScrying2App::GetVersion(2), "5.6");
  EXPECT_EQ(CScrying2App::GetVersion(3), "5.6.1");
  EXPECT_EQ(CScrying2App::GetVersion(0), "5.6.1.0");
  EXPECT_EQ(CScrying2App::GetVersion(4), "5.6.1.0");
}

}  // namespace
