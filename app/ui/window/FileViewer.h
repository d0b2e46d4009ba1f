// The file viewer: the text of a result as the indexer's readers extract
// it, with every word and phrase of the search marked, the count of marks
// and next/previous, and a page of the file's facts (size, dates, type,
// reader, indexed word count). The text is read on the database thread.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <utility>
#include <vector>

#include "ui/SearchOutput.h"
#include "ui/window/ViewerText.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QFormLayout;
class QTabWidget;
class CSearchWindow;

class CFileViewer : public QDialog {
  Q_OBJECT

 public:
  CFileViewer(CSearchWindow& window, const SearchOutputRow& row, const std::string& searchText,
              QWidget* parent = nullptr);

  // Where the terms stand in `text`: (start, length) pairs in order.
  static std::vector<std::pair<int, int>> FindMatches(const QString& text, const std::vector<HighlightTerm>& terms);

  bool Loaded() const { return loaded_; }
  int MatchCount() const { return static_cast<int>(matches_.size()); }
  int CurrentMatch() const { return current_; }
  QString Text() const;
  QString Fact(const QString& name) const;
  void NextMatch() { DoGo(current_ + 1); }
  void PreviousMatch() { DoGo(current_ - 1); }

 private:
  struct Facts;
  void DoShow(const ViewerText& text, const Facts& facts);
  void DoGo(int match);
  void AddFact(const QString& name, const QString& value);

  std::vector<HighlightTerm> terms_;
  QPlainTextEdit* text_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* prev_ = nullptr;
  QPushButton* next_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QFormLayout* facts_ = nullptr;
  std::vector<std::pair<int, int>> matches_;
  QList<std::pair<QString, QString>> factList_;
  int current_ = -1;
  bool loaded_ = false;
};
