// The file viewer.
#include "ui/window/FileViewer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include "db/AdoDb.h"
#include "fulltext/FullTextIndexer.h"
#include "ui/window/SearchWindow.h"
#include "util/Format.h"

namespace {

// Takes the string's explicit size, so bytes after an embedded NUL are converted too instead of
// ending the text.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The file's own bytes as text: by their byte-order mark, else UTF-8 when
// they are, else Latin-1; NUL bytes show as blanks.
QString DecodeBytes(const std::string& bytes) {
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QString text;
  // encodingForData looks at a byte-order mark; a UTF-16 or UTF-32 mark picks that decoder, while
  // a UTF-8 mark or no mark at all goes to the UTF-8 branch.
  if (auto enc = QStringConverter::encodingForData(data); enc && *enc != QStringConverter::Utf8) {
    QStringDecoder decode(*enc);
    text = decode(data);
  } else {
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = decode(data);
    // Any invalid sequence makes the whole text Latin-1, which maps each byte to one character and
    // so cannot fail; one stray byte in an otherwise UTF-8 file switches all of it.
    if (decode.hasError()) text = QString::fromLatin1(data);
  }
  // One character for one, so the text's length and the positions in it stay the same.
  text.replace(QChar(0), QChar(' '));
  return text;
}

// One regex per term: its words are escaped so their symbols match literally, and joined by any
// run of non-word characters. Example: "foo bar" gives \bfoo\W+bar\b, or \bfoo\W+bar\w* when
// prefix is set, which also matches "foo, barrels". A term of only spaces yields \b\b, whose empty
// matches FindMatches drops.
QString Pattern(const HighlightTerm& term) {
  const QStringList words = Q(term.text).split(' ', Qt::SkipEmptyParts);
  QStringList escaped;
  for (const QString& w : words) escaped << QRegularExpression::escape(w);
  QString p = "\\b" + escaped.join("\\W+");
  p += term.prefix ? "\\w*" : "\\b";
  return p;
}

}  // namespace

// Filled on the worker thread and copied into the reply; kind is the reader kind from
// DetermineLoader, 0 when the name has no extension.
struct CFileViewer::Facts {
  int kind = 0;
  bool textIndexed = false;
  int indexedWords = -1;  // IdxWords_SumCt; -1 when unknown
};

// All terms become one alternation searched in a single pass, so the pairs come in text order and
// never overlap; where two terms match at the same place the earlier-listed one wins. Unicode
// properties make \w and \b count non-ASCII letters.
std::vector<std::pair<int, int>> CFileViewer::FindMatches(const QString& text, const std::vector<HighlightTerm>& terms) {
  std::vector<std::pair<int, int>> out;
  QStringList parts;
  for (const HighlightTerm& t : terms)
    if (!t.text.empty()) parts << Pattern(t);
  if (parts.isEmpty()) return out;
  const QRegularExpression re("(?:" + parts.join('|') + ")", QRegularExpression::CaseInsensitiveOption |
                                                                 QRegularExpression::UseUnicodePropertiesOption);
  auto it = re.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedLength() > 0) out.emplace_back(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()));
  }
  return out;
}

CFileViewer::CFileViewer(CSearchWindow& window, const SearchOutputRow& row, const std::string& searchText,
                         QWidget* parent)
    : QDialog(parent), terms_(HighlightTermsOf(searchText)) {
  setWindowTitle(Q(row.name) + " - Viewer");
  auto* v = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  count_ = new QLabel("Reading...");
  prev_ = new QPushButton("&Previous");
  next_ = new QPushButton("&Next");
  prev_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
  next_->setShortcut(QKeySequence(Qt::Key_F3));
  bar->addWidget(count_, 1);
  bar->addWidget(prev_);
  bar->addWidget(next_);
  v->addLayout(bar);

  tabs_ = new QTabWidget;
  text_ = new QPlainTextEdit;
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  tabs_->addTab(text_, "&Text");
  auto* factsPage = new QWidget;
  facts_ = new QFormLayout(factsPage);
  tabs_->addTab(factsPage, "&Facts");
  v->addWidget(tabs_, 1);
  connect(prev_, &QPushButton::clicked, this, [this] { PreviousMatch(); });
  connect(next_, &QPushButton::clicked, this, [this] { NextMatch(); });
  resize(820, 620);

  // Copied by value for the job below, which runs later on another thread. ext keeps its dot:
  // "report.txt" gives ".txt", "README" gives "", and ".bashrc" (dot at 0) gives ".bashrc".
  const std::string path = row.FullPath();
  const std::string name = row.name;
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  const int fileId = row.fileId;
  CSearchWindow* w = &window;
  window.Worker().Post([this, w, path, ext, fileId] {
    Facts facts;
    CFullTextIndexer& indexer = w->Screen().Engine().GetIndexer();
    indexer.BufferFileTypes(false);
    indexer.BufferFullTextExts(false);
    int maxKb = 0;
    // Text-indexed only for a positive reader id; the size limit written to maxKb is not used
    // here.
    facts.textIndexed = !ext.empty() && indexer.GetFtsAppId(ext, maxKb) > 0;
    facts.kind = ext.empty() ? 0 : indexer.DetermineLoader(ext);
    // A negative fileId or a failed query leaves indexedWords at -1, shown as "(not in the
    // index)".
    if (fileId >= 0) {
      int words = 0;
      if (indexer.GetDb() &&
          indexer.GetDb()->QueryOneInt(StrFormat("SELECT IdxWords_SumCt FROM Uri WHERE FileID=%d", fileId), words, Report::kSilent))
        facts.indexedWords = words;
    }
    ViewerText text = ExtractViewerText(path, ext, facts.kind, indexer.GetLog());
    // The results go back through CDbWorker::Reply to DoShow, so the Reader and Indexed words
    // facts are added after the file-system facts below.
    CDbWorker::Reply(this, [this, text = std::move(text), facts] { DoShow(text, facts); });
  });

  // These facts come from the file system on the window thread right away; each falls back to the
  // search row's stored text when the file is gone.
  const QFileInfo info(Q(path));
  AddFact("Name", Q(row.name));
  AddFact("Folder", Q(row.location));
  AddFact("Size", info.exists() ? QLocale().toString(info.size()) + " bytes (" + Q(row.sizeText) + ")" : Q(row.sizeText));
  AddFact("Modified", info.exists() ? QLocale().toString(info.lastModified(), QLocale::LongFormat) : Q(row.modified));
  if (info.exists()) {
    const QDateTime born = info.birthTime();
    AddFact("Created", born.isValid() ? QLocale().toString(born, QLocale::LongFormat) : QString("(not recorded)"));
    AddFact("Accessed", QLocale().toString(info.lastRead(), QLocale::LongFormat));
  } else {
    AddFact("State", "The file no longer exists");
  }
  static const QMimeDatabase mimes;
  const QMimeType type = mimes.mimeTypeForFile(info);
  AddFact("Type", type.comment() + " (" + type.name() + ")");
}

void CFileViewer::AddFact(const QString& name, const QString& value) {
  auto* label = new QLabel(value);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  facts_->addRow(name + ":", label);
  // Kept as pairs too so Fact() can look a value up by name; with a repeated name the first one
  // wins.
  factList_.append({name, value});
}

QString CFileViewer::Fact(const QString& name) const {
  for (const auto& f : factList_)
    if (f.first == name) return f.second;
  return {};
}

QString CFileViewer::Text() const { return text_->toPlainText(); }

void CFileViewer::DoShow(const ViewerText& text, const Facts& facts) {
  AddFact("Reader", Q(ReaderName(facts.kind)) + (facts.textIndexed ? "" : " - its text is not indexed"));
  AddFact("Indexed words", facts.indexedWords >= 0 ? QLocale().toString(facts.indexedWords) : QString("(not in the index)"));
  QString shown;
  // An error is shown only when no text came back; with some text, the text is shown and the error
  // dropped.
  if (!text.error.empty() && text.text.empty())
    shown = "(The text cannot be shown: " + Q(text.error) + ")";
  else
    shown = text.plainBytes ? DecodeBytes(text.text) : Q(text.text);
  if (text.partial) shown += "\n\n(... the rest of the file is not shown)";
  text_->setPlainText(shown);

  // Matches are searched in the string as displayed, the appended note included.
  matches_ = FindMatches(shown, terms_);
  // Extra selections paint every match yellow without touching the cursor; DoGo then moves the
  // real selection to the current match.
  QList<QTextEdit::ExtraSelection> marks;
  QTextCharFormat mark;
  mark.setBackground(QColor(255, 230, 80));
  mark.setForeground(Qt::black);
  for (const auto& [start, length] : matches_) {
    QTextEdit::ExtraSelection sel;
    sel.cursor = QTextCursor(text_->document());
    sel.cursor.setPosition(start);
    sel.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    sel.format = mark;
    marks.append(sel);
  }
  text_->setExtraSelections(marks);
  loaded_ = true;
  if (!matches_.empty())
    DoGo(0);
  else
    count_->setText(terms_.empty() ? QString("No search words to mark") : QString("No matches"));
}

void CFileViewer::DoGo(int match) {
  const int n = MatchCount();
  if (n == 0) return;
  // Example with n = 5: match 5 gives 0 and match -1 gives 4, so Next after the last and Previous
  // before the first wrap round; with no matches current_ stays -1.
  current_ = ((match % n) + n) % n;  // past the end goes round
  const auto [start, length] = matches_[static_cast<size_t>(current_)];
  QTextCursor c(text_->document());
  c.setPosition(start);
  c.setPosition(start + length, QTextCursor::KeepAnchor);
  text_->setTextCursor(c);
  text_->ensureCursorVisible();
  count_->setText(QString("Match %1 of %2").arg(current_ + 1).arg(n));
}
