// Message boxes on the terminal: caption, heading and text go to stderr; a
// Yes/No (or OK/Cancel) question is asked on the terminal when stdin is one,
// else its default answer is taken. Tests install a recorder that captures
// every box and answers from a script.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Buttons and icons (the MB_* values) and answers (the ID* values).
enum : unsigned {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
  MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100, MB_SYSTEMMODAL = 0x1000,
  // The question's Yes starts long or destructive work (an install and a
  // full index, a deletion): without anyone to ask, the answer is No
  // whatever the default button, so such work never starts unasked.
  MB_LONGWORK = 0x10000000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxRecord {
  std::string caption;
  std::string heading;
  std::string text;
  unsigned flags = 0;
  int answer = 0;
};

// Whether a question can be put to someone now: standard input and error
// are a terminal (or a recorder stands in for the user).
bool CanAsk();

// Shows a box and returns the answer. Without a terminal the answer is the
// default button (the first, or the second with MB_DEFBUTTON2), and No for a
// question marked MB_LONGWORK.
int ShowMessageBox(const std::string& caption, const std::string& heading,
                   const std::string& text, unsigned flags = MB_OK);

// The window form of the boxes: start-up of a windowed role installs a
// function that shows the box in a window and returns the answer; an empty
// function goes back to the terminal form. A live recorder still comes first.
using MessageBoxShower = std::function<int(const MessageBoxRecord& box)>;
void SetMessageBoxShower(MessageBoxShower shower);

// While alive, boxes are recorded instead of shown, and answered by
// `answers` in turn (then by the default button).
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(std::vector<int> answers = {});
  ~MessageBoxRecorder();
  const std::vector<MessageBoxRecord>& Boxes() const { return boxes_; }

 private:
  friend int ShowMessageBox(const std::string&, const std::string&, const std::string&, unsigned);
  std::vector<MessageBoxRecord> boxes_;
  std::vector<int> answers_;
  size_t next_ = 0;
  MessageBoxRecorder* previous_ = nullptr;
};

}  // namespace platform
