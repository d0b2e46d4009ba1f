// Line input of the search prompt: libedit on a terminal, plain reads
// otherwise, both polled so that messages are answered while waiting.
// libedit is loaded when the first prompt opens; without it the prompt
// reads plain lines and keeps no history.
#include "ui/SearchPromptInput.h"

#include <histedit.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/LazyLibrary.h"

namespace {

#define LW_EDIT_FUNCTIONS(X)                                                                                 \
  X(el_init) X(el_set) X(el_get) X(el_source) X(el_gets) X(el_line) X(el_cursor) X(el_deletestr) X(el_end)  \
  X(history_init) X(history) X(history_end)
LW_LIBRARY_API(EditApi, LW_EDIT_FUNCTIONS);

constexpr platform::LibraryInfo kEdit = {"the line editor library", LOOKWISE_SONAME_EDIT, "LOOKWISE_LIBEDIT",
                                         "libedit2", "to edit the search prompt's lines and keep their history"};

// Whether libedit could be loaded; said once on standard error when not.
bool EditLoaded() {
  static const bool loaded = [] {
    util::StatusOr<const EditApi*> api = platform::LoadOnce<EditApi>(kEdit);
    if (!api.ok()) std::fprintf(stderr, "Lookwise56: %s\n", api.status().message().c_str());
    return api.ok();
  }();
  return loaded;
}

// The loaded functions; only valid once EditLoaded() said so.
const EditApi& Edit() {
  static const EditApi* const api = *platform::LoadOnce<EditApi>(kEdit);
  return *api;
}

History* AsHistory(void* h) { return static_cast<History*>(h); }

// What standard input has within `timeoutMs`: 0 (nothing), or poll's
// events (end of input and errors count as ready: the read then tells).
short InputEvents(int timeoutMs) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int n = poll(&p, 1, timeoutMs);
  return n > 0 ? p.revents : 0;
}
bool InputReady(int timeoutMs) { return InputEvents(timeoutMs) != 0; }

// --- Plain lines ---------------------------------------------------------------

class CPlainInput : public CPromptInput {
 public:
  explicit CPlainInput(std::string prompt) : prompt_(std::move(prompt)) {
    showPrompt_ = isatty(STDIN_FILENO) == 1;
  }

  eInputEvent Wait(std::string& line, int timeoutMs) override {
    if (TakeLine(line)) return eInputEvent::kLine;
    if (ended_) return eInputEvent::kEnd;
    if (showPrompt_ && !prompted_) {
      std::fputs(prompt_.c_str(), stdout);
      std::fflush(stdout);
      prompted_ = true;
    }
    if (!InputReady(timeoutMs)) return eInputEvent::kTimeout;
    char buf[4096];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return eInputEvent::kTimeout;
    if (n <= 0) {
      // The last line may lack its line break.
      ended_ = true;
      if (!pending_.empty()) {
        line.swap(pending_);
        pending_.clear();
        StripCr(line);
        return eInputEvent::kLine;
      }
      return eInputEvent::kEnd;
    }
    pending_.append(buf, static_cast<size_t>(n));
    return TakeLine(line) ? eInputEvent::kLine : eInputEvent::kTimeout;
  }

  void Notice(const std::string& text) override {
    std::fputs(prompted_ ? ("\n" + text).c_str() : text.c_str(), stdout);
    prompted_ = false;
    std::fflush(stdout);
  }

  void Finish() override {}

 private:
  static void StripCr(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  bool TakeLine(std::string& line) {
    const size_t nl = pending_.find('\n');
    if (nl == std::string::npos) return false;
    line = pending_.substr(0, nl);
    pending_.erase(0, nl + 1);
    StripCr(line);
    prompted_ = false;
    return true;
  }

  std::string prompt_;
  std::string pending_;
  bool showPrompt_ = false;
  bool prompted_ = false;
  bool ended_ = false;
};

// --- libedit ---------------------------------------------------------------------

// A character-type locale for the editor only: the program's texts are
// UTF-8 whatever the environment says, and the rest of the program keeps
// the "C" locale.
locale_t EditorLocale() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (loc && std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0) return loc;
  if (loc) freelocale(loc);
  return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
}

class CEditInput : public CPromptInput {
 public:
  CEditInput(std::string prompt, CPromptHistory& hist) : prompt_(std::move(prompt)) {
    locale_ = EditorLocale();
    Scoped scoped(locale_);
    el_ = Edit().el_init("Lookwise56", stdin, stdout, stderr);
    if (!el_) return;
    Edit().el_set(el_, EL_CLIENTDATA, this);
    Edit().el_set(el_, EL_PROMPT, &CEditInput::PromptOf);
    Edit().el_set(el_, EL_EDITOR, "emacs");
    Edit().el_set(el_, EL_SIGNAL, 1);  // the terminal is restored on a fatal signal
    Edit().el_set(el_, EL_HIST, Edit().history, AsHistory(hist.Handle()));
    // Ctrl-D on an empty line ends the prompt; elsewhere it deletes the
    // character under the cursor.
    Edit().el_set(el_, EL_ADDFN, "lw-eof-or-delete", "end of input on an empty line", &CEditInput::EofOrDelete);
    Edit().el_set(el_, EL_BIND, "^D", "lw-eof-or-delete", nullptr);
    Edit().el_source(el_, nullptr);    // the user's ~/.editrc
  }

  ~CEditInput() override {
    Finish();
    if (el_) {
      Scoped scoped(locale_);
      Edit().el_end(el_);
    }
    if (locale_) freelocale(locale_);
  }

  bool Ok() const { return el_ != nullptr; }

  eInputEvent Wait(std::string& line, int timeoutMs) override {
    if (ended_) return eInputEvent::kEnd;
    Scoped scoped(locale_);
    // Editing one character at a time lets the wait be cut into short
    // polls; turning it on shows the prompt.
    if (!editing_) {
      Edit().el_set(el_, EL_UNBUFFERED, 1);
      editing_ = true;
    }
    const short events = InputEvents(timeoutMs);
    if (events == 0) return eInputEvent::kTimeout;
    // One character at a time, el_gets gives no text while the line is
    // empty (after a backspace, say), just as at the end of input; the two
    // are told apart by the Ctrl-D binding and by the terminal hanging up.
    int count = 0;
    const char* buf = Edit().el_gets(el_, &count);
    if (eofTyped_ || (!(events & POLLIN) && (events & (POLLHUP | POLLERR | POLLNVAL)))) {
      ended_ = true;
      Finish();
      return eInputEvent::kEnd;
    }
    if (!buf || count == 0 || (buf[count - 1] != '\n' && buf[count - 1] != '\r')) return eInputEvent::kTimeout;
    line.assign(buf, static_cast<size_t>(count - 1));
    // The line is done: the terminal goes back to normal for the output.
    Edit().el_set(el_, EL_UNBUFFERED, 0);
    editing_ = false;
    return eInputEvent::kLine;
  }

  void Notice(const std::string& text) override {
    if (!editing_) {
      std::fputs(text.c_str(), stdout);
      std::fflush(stdout);
      return;
    }
    Scoped scoped(locale_);
    std::string shown = "\r\n";
    for (char c : text) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::fputs(shown.c_str(), stdout);
    std::fflush(stdout);
    Edit().el_set(el_, EL_REFRESH);
  }

  void Finish() override {
    if (!editing_ || !el_) return;
    Scoped scoped(locale_);
    Edit().el_set(el_, EL_UNBUFFERED, 0);
    editing_ = false;
    // The half-typed line is left behind; what follows starts below it.
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  // Switches the calling thread to the editor's locale while it lives.
  struct Scoped {
    explicit Scoped(locale_t loc) : old(loc ? uselocale(loc) : static_cast<locale_t>(nullptr)) {}
    ~Scoped() {
      if (old) uselocale(old);
    }
    locale_t old;
  };

  static unsigned char EofOrDelete(EditLine* el, int) {
    const LineInfo* li = Edit().el_line(el);
    if (li->buffer == li->lastchar) {
      void* self = nullptr;
      Edit().el_get(el, EL_CLIENTDATA, &self);
      static_cast<CEditInput*>(self)->eofTyped_ = true;
      return CC_EOF;
    }
    if (li->cursor >= li->lastchar) return CC_ERROR;
    Edit().el_cursor(el, 1);
    Edit().el_deletestr(el, 1);
    return CC_REFRESH;
  }

  static char* PromptOf(EditLine* el) {
    void* self = nullptr;
    Edit().el_get(el, EL_CLIENTDATA, &self);
    return const_cast<char*>(static_cast<CEditInput*>(self)->prompt_.c_str());
  }

  std::string prompt_;
  EditLine* el_ = nullptr;
  locale_t locale_ = static_cast<locale_t>(nullptr);
  bool editing_ = false;
  bool ended_ = false;
  bool eofTyped_ = false;
};

}  // namespace

// --- History -----------------------------------------------------------------------

CPromptHistory::CPromptHistory(std::string file) : file_(std::move(file)) {
  if (!EditLoaded()) return;
  History* h = Edit().history_init();
  history_ = h;
  if (!h) return;
  HistEvent ev;
  Edit().history(h, &ev, H_SETSIZE, kMaxLines);
  Edit().history(h, &ev, H_SETUNIQUE, 1);
  if (!file_.empty()) Edit().history(h, &ev, H_LOAD, file_.c_str());  // none yet on a first run
}

CPromptHistory::~CPromptHistory() {
  if (history_) Edit().history_end(AsHistory(history_));
}

void CPromptHistory::Add(const std::string& line) {
  if (!history_ || line.empty()) return;
  HistEvent ev;
  Edit().history(AsHistory(history_), &ev, H_ENTER, line.c_str());
  // Saved at once: a prompt that is closed with its terminal keeps it too.
  // A folder that cannot be written (a read-only data folder) is not tried
  // again for every line.
  if (!file_.empty() && Edit().history(AsHistory(history_), &ev, H_SAVE, file_.c_str()) < 0) file_.clear();
}

std::unique_ptr<CPromptInput> CPromptInput::Create(const std::string& prompt, CPromptHistory& history,
                                                   bool terminal) {
  if (terminal && EditLoaded()) {
    auto edit = std::make_unique<CEditInput>(prompt, history);
    if (edit->Ok()) return edit;
  }
  return std::make_unique<CPlainInput>(prompt);
}
