// Message boxes: the recorder captures boxes and answers them; without a
// recorder and without a terminal the default button is the answer.
#include "platform/MessageBox.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include "common/TestSupport.h"

using namespace platform;
using testsupport::Child;

namespace {

TEST(MessageBoxTest, RecorderCapturesBoxesAndAnswersInTurn) {
  MessageBoxRecorder recorder({IDNO, IDYES});
  EXPECT_EQ(ShowMessageBox("Lookwise", "Question", "Initialize?", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(ShowMessageBox("Lookwise", "", "Again?", MB_YESNO), IDYES);
  // Answers used up: the default button answers.
  EXPECT_EQ(ShowMessageBox("Lookwise", "", "Third?", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(ShowMessageBox("Lookwise", "", "Note", MB_OK), IDOK);

  ASSERT_EQ(recorder.Boxes().size(), 4u);
  const MessageBoxRecord& first = recorder.Boxes()[0];
  EXPECT_EQ(first.caption, "Lookwise");
  EXPECT_EQ(first.heading, "Question");
  EXPECT_EQ(first.text, "Initialize?");
  EXPECT_EQ(first.flags, unsigned(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(first.answer, IDNO);
  EXPECT_EQ(recorder.Boxes()[2].answer, IDNO);
}

TEST(MessageBoxTest, RecordersNest) {
  MessageBoxRecorder outer;
  {
    MessageBoxRecorder inner({IDCANCEL});
    EXPECT_EQ(ShowMessageBox("c", "h", "inner", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(inner.Boxes().size(), 1u);
  }
  ShowMessageBox("c", "h", "outer");
  ASSERT_EQ(outer.Boxes().size(), 1u);
  EXPECT_EQ(outer.Boxes()[0].text, "outer");
}

TEST(MessageBoxTest, WithoutTerminalTheDefaultButtonAnswersAndTextGoesToStderr) {
  struct Case {
    unsigned flags;
    int answer;
  };
  const Case cases[] = {{MB_OK, IDOK},
                        {MB_YESNO, IDYES},
                        {MB_YESNO | MB_DEFBUTTON2, IDNO},
                        {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
                        {MB_OKCANCEL, IDOK},
                        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                        // A Yes that starts long work is never taken unasked.
                        {MB_YESNO | MB_ICONQUESTION | MB_LONGWORK, IDNO},
                        {MB_YESNOCANCEL | MB_LONGWORK, IDNO},
                        {MB_OK | MB_LONGWORK, IDOK}};
  for (const Case& c : cases) {
    // A child whose stdin is /dev/null and whose stderr is a pipe.
    Child child([&](const Child::Channel& io) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      dup2(io.out, STDERR_FILENO);
      return ShowMessageBox("Lookwise", "Invalid Options", "You have specified\ninvalid arguments", c.flags);
    });
    std::string shown = child.ReadAll();
    EXPECT_EQ(child.Wait(), c.answer) << c.flags;
    EXPECT_NE(shown.find("Lookwise"), std::string::npos);
    EXPECT_NE(shown.find("Invalid Options"), std::string::npos);
    EXPECT_NE(shown.find("You have specified\ninvalid arguments"), std::string::npos);
  }
}

TEST(MessageBoxTest, OutsideTextInABoxIsShownCleaned) {
  Child child([&](const Child::Channel& io) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(io.out, STDERR_FILENO);
    return ShowMessageBox("Lookwise \x1b]0;T\x07", "Folder /x\x1b]52;c;QQ==\x07/",
                          "Cannot index /data/\x1b[2Jname\r\nNext line\ttabbed\x9b", MB_OK);
  });
  const std::string shown = child.ReadAll();
  EXPECT_EQ(child.Wait(), IDOK);
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\r'), std::string::npos) << shown;
  EXPECT_NE(shown.find("Lookwise \\x1b]0;T\\x07"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Folder /x\\x1b]52;c;QQ==\\x07/"), std::string::npos) << shown;
  // Line breaks and tabs of the text stay; a byte that is not UTF-8 shows as its value.
  EXPECT_NE(shown.find("Cannot index /data/\\x1b[2Jname\nNext line\ttabbed\\x9b"), std::string::npos) << shown;
}

}  // namespace
