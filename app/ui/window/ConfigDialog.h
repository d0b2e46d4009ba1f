// The configuration pages of the search window: the index paths (Include or
// Omit, with whether their files are indexed), the omit folder names, the
// program's options and auto-indexing, and the file types
// (FileTypesPage.h). The path lists are edited with the
// same list editors as the command line and saved in one transaction; a
// saved change is broadcast to the monitor (PATHS-CHANGE). The paths page,
// which a new index opens with, also chooses how the index splits words
// ("Unicode words"), changed as "/Paths words" changes it.
#pragma once

#include <QDialog>
#include <memory>

#include "index/MapPath.h"
#include "ui/window/WindowRole.h"

class QCheckBox;
class QListWidget;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class CFileTypesPage;
class CSearchWindow;

class CConfigDialog : public QDialog {
  Q_OBJECT

 public:
  enum Page { kPathsPage = 0, kOmitPage = 1, kOptionsPage = 2, kTypesPage = 3 };

  CConfigDialog(CSearchWindow& window, WindowRoleContext& ctx, int page, QWidget* parent = nullptr);

  // --- The editor's actions (buttons, and tests) ---------------------------------
  bool Loaded() const { return loaded_; }
  bool AddPath(const QString& folder, bool include);
  bool RemovePath(const QString& folder);
  bool SetIncludeFiles(const QString& folder, bool include);
  bool AddOmit(const QString& name);
  bool RemoveOmit(const QString& name);
  void Defaults();
  // Saves the lists and the options; the list save finishes on the
  // database thread (Saved() then turns true, `SaveOk()` tells how it went).
  void Apply();
  bool Saved() const { return saved_; }
  bool SaveOk() const { return saveOk_; }
  // The "Unicode words" box, and whether the index holds that choice (read
  // with the lists, then after each change made here).
  QCheckBox* UnicodeWordsBox() const { return unicodeWords_; }
  bool StoredUnicodeWords() const { return storedUnicodeWords_; }
  bool OptionsChanged() const { return optionsChanged_; }
  const CMap_Path& Paths() const { return *paths_; }
  const CMap_Path& Omits() const { return *omits_; }
  QTabWidget* Tabs() const { return tabs_; }
  CFileTypesPage* TypesPage() const { return types_; }

 private:
  QWidget* PathsPage();
  QWidget* OmitPage();
  QWidget* OptionsPage();
  void Refill();
  QString SelectedPath() const;
  // Changes the word splitting to the box's choice on the database thread,
  // then says what that means and offers the reindex it needs.
  void ApplyWordSplitting();
  void OfferReindex(const std::string& notice);

  CSearchWindow& window_;
  WindowRoleContext& ctx_;
  // Shared with the jobs of the database thread, which may outlive the dialog.
  std::shared_ptr<CMap_Path> paths_;
  std::shared_ptr<CMap_Path> omits_;
  QTabWidget* tabs_ = nullptr;
  CFileTypesPage* types_ = nullptr;
  QTreeWidget* pathList_ = nullptr;
  QListWidget* omitList_ = nullptr;
  QSpinBox* maxRows_ = nullptr;
  QCheckBox* srchCache_ = nullptr;
  QCheckBox* optSimp_ = nullptr;
  QCheckBox* beep_ = nullptr;
  QCheckBox* diag_ = nullptr;
  QCheckBox* autoWidth_ = nullptr;
  QCheckBox* details_ = nullptr;
  QCheckBox* autoIndex_ = nullptr;
  QCheckBox* unicodeWords_ = nullptr;
  bool storedUnicodeWords_ = false;
  int selected_ = -1;
  bool loaded_ = false;
  bool saved_ = false;
  bool saveOk_ = false;
  bool optionsChanged_ = false;
};
