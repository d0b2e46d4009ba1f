// libpst's C interface wrapped for one purpose: walking the messages of a
// data file with the few properties the indexer and the viewer use.

#include "readers/PstFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "readers/ReaderLibraries.h"

using fulltext::Pst;

namespace {

// Folders nest only a few levels in practice; a chain deeper than this comes
// from a damaged descriptor tree and is not followed.
constexpr int kMaxFolderDepth = 256;

// Strings that carry no code page of their own are taken as the Windows
// Western code page, which is what an old (non-Unicode) data file holds.
constexpr const char* kDefaultCharset = "windows-1252";

struct ItemDeleter {
  void operator()(pst_item* item) const { Pst().pst_freeItem(item); }
};
using ItemPtr = std::unique_ptr<pst_item, ItemDeleter>;

uint64_t FileTimeValue(const FILETIME* ft) {
  if (!ft) return 0;
  return (static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
}

// The string in UTF-8 when libpst can convert it, "" when it is missing.
std::string Utf8Of(pst_item* item, pst_string& s) {
  if (!s.str) return {};
  Pst().pst_convert_utf8(item, &s);
  return s.str ? std::string(s.str) : std::string();
}

}  // namespace

struct CPstFile::State {
  pst_file pf{};
  bool open = false;
  ItemPtr root;
};

CPstFile::CPstFile() : state_(std::make_unique<State>()) {}

CPstFile::~CPstFile() { Close(); }

void CPstFile::Close() {
  if (!state_->open) return;
  state_->root.reset();
  Pst().pst_close(&state_->pf);
  state_->pf = pst_file{};
  state_->open = false;
}

bool CPstFile::Open(const std::string& path, Failure& failure, int& openErrno) {
  Close();
  failure = Failure::kNone;
  openErrno = 0;
  // libpst reports a failed fopen and a bad header alike; try the file
  // first so that the two can be told apart. Only a regular file is read:
  // a pipe would block the open, a device would never end.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    openErrno = errno;
    failure = Failure::kOpenFile;
    return false;
  }
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) {
    openErrno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    failure = Failure::kOpenFile;
    return false;
  }
  util::StatusOr<const fulltext::PstApi*> loaded = fulltext::LoadPst();
  if (!loaded.ok()) {
    failure = Failure::kFormat;
    return false;
  }
  const fulltext::PstApi& pst = **loaded;
  if (pst.pst_open(&state_->pf, path.c_str(), kDefaultCharset) != 0) {
    // pst_open closes what it opened when the header is wrong.
    state_->pf = pst_file{};
    failure = Failure::kFormat;
    return false;
  }
  state_->open = true;
  if (pst.pst_load_index(&state_->pf) != 0) {
    Close();
    failure = Failure::kFormat;
    return false;
  }
  pst.pst_load_extended_attributes(&state_->pf);
  state_->root.reset(state_->pf.d_head ? pst.pst_parse_item(&state_->pf, state_->pf.d_head, nullptr) : nullptr);
  if (!state_->root || !pst.pst_getTopOfFolders(&state_->pf, state_->root.get())) {
    Close();
    failure = Failure::kFormat;
    return false;
  }
  return true;
}

namespace {

struct Walker {
  pst_file* pf;
  uint64_t onlyId;
  const std::function<bool(const PstMessage&)>& visit;
  int visited = 0;
  bool stopped = false;

  void FillMessage(pst_item* item, uint64_t id, const std::string& folder, PstMessage& m) {
    m = PstMessage{};
    m.id = id;
    m.folder = folder;
    m.modN = FileTimeValue(item->modify_date);
    m.size = item->message_size > 0 ? item->message_size : -1;
    m.subject = Utf8Of(item, item->subject);
    m.hasSubject = !m.subject.empty();
    m.body = Utf8Of(item, item->body);
    if (pst_item_email* e = item->email) {
      m.sender = Utf8Of(item, e->outlook_sender_name2);
      if (m.sender.empty()) m.sender = Utf8Of(item, e->outlook_sender_name);
      m.to = Utf8Of(item, e->sentto_address);
      m.cc = Utf8Of(item, e->cc_address);
      m.bcc = Utf8Of(item, e->bcc_address);
    }
  }

  // The entries of one folder; `d` is its first child.
  void Folder(pst_desc_tree* d, const std::string& folder, int depth) {
    PstMessage m;
    for (; d && !stopped; d = d->next) {
      // A message has no children in the descriptor tree; when one message
      // is asked for, the others need not be parsed at all.
      if (onlyId > 0 && !d->child && d->d_id != onlyId) continue;
      ItemPtr item(Pst().pst_parse_item(pf, d, nullptr));
      if (!item) continue;
      if (item->folder) {
        if (d->child && depth < kMaxFolderDepth) Folder(d->child, Utf8Of(item.get(), item->file_as), depth + 1);
        continue;
      }
      if (onlyId > 0 && d->d_id != onlyId) continue;
      FillMessage(item.get(), d->d_id, folder, m);
      item.reset();
      ++visited;
      if (!visit(m) || onlyId > 0) stopped = true;
    }
  }
};

}  // namespace

int CPstFile::Walk(uint64_t onlyId, const std::function<bool(const PstMessage&)>& visit) {
  if (!state_->open) return 0;
  // The top of the folders and its siblings are the children of the
  // store's root folder: the personal folders, the search root, ...
  pst_desc_tree* top = Pst().pst_getTopOfFolders(&state_->pf, state_->root.get());
  Walker w{&state_->pf, onlyId, visit};
  w.Folder(top, Utf8Of(state_->root.get(), state_->root->file_as), 0);
  return w.visited;
}
