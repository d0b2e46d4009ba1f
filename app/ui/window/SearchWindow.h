// The search window: the desktop face of the search screen. The screen
// object (the same one the prompt uses) lives on the database thread; the
// window keeps what the user chose, posts each search there and shows the
// rows it gets back, so typing never waits for the index. A search asked
// for while one runs replaces any waiting one: only the latest text runs.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "ui/SearchScreen.h"
#include "ui/window/DbWorker.h"
#include "ui/window/WindowRole.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableView;
class QTimer;
class CResultModel;
namespace platform {
class MessageLoop;
}

// What one search asks for: the text and the filters of the window.
struct WindowSearch {
  std::string text;
  std::string folder;
  std::string name;
  int domainId = -1;  // -1: all file types
  std::string ext;
  int maxRows = 0;
};

class CSearchWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit CSearchWindow(WindowRoleContext& ctx, QWidget* parent = nullptr);
  ~CSearchWindow() override;

  // --- For the start-up and the tests --------------------------------------
  QComboBox* SearchBox() const { return searchBox_; }
  QLineEdit* NameEdit() const { return nameEdit_; }
  QLineEdit* FolderEdit() const { return folderEdit_; }
  QComboBox* GroupBox() const { return groupBox_; }
  QComboBox* ExtBox() const { return extBox_; }
  QSpinBox* MaxRowsBox() const { return maxRows_; }
  QTableView* Table() const { return table_; }
  CResultModel* Model() const { return model_; }
  QString StatusLine() const;
  // Searches done since the window opened (each finished run counts).
  int SearchesDone() const { return searchesDone_; }
  bool Searching() const { return busy_; }
  // The milliseconds from the request of the last search to its rows shown.
  double LastSearchMs() const { return lastMs_; }
  // The text of the last search shown.
  const std::string& ShownText() const { return shownText_; }
  CDbWorker& Worker() { return *worker_; }
  CSearchScreen& Screen() { return *screen_; }  // only from the worker's jobs

  // Searches with the window's current text and filters.
  void SearchNow();
  // Opens the viewer, the configuration pages, the words of a row.
  void ViewRow(int row);
  void OpenConfiguration(int page = 0);
  // Brings the window to the front (another start asked for it).
  void ComeForward();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildUi();
  void BuildMenus();
  void LoadGroups();
  WindowSearch DoRequest() const;
  void DoDispatch(const WindowSearch& request);
  void DoShown(const WindowSearch& request, SearchRunResult run, std::vector<SearchOutputRow> rows,
              double ms);
  void FillExtBox(const std::vector<std::string>& entries);
  void PollMessages();
  void RowMenu(const QPoint& pos);
  int CurrentRow() const;
  void OpenRow(int row);
  void OpenFolderOfRow(int row);
  void CopyPath(int row);
  void ReindexFolderOfRow(int row);
  void WordsOfRow(int row);
  void DoAddHistory(const QString& text);
  void RestoreLayout();
  void SaveLayout();
  void ClearSearch();

  WindowRoleContext& ctx_;
  std::unique_ptr<CSearchScreen> screen_;
  std::unique_ptr<CDbWorker> worker_;
  std::unique_ptr<platform::MessageLoop> messages_;

  QComboBox* searchBox_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  QLineEdit* folderEdit_ = nullptr;
  QComboBox* groupBox_ = nullptr;
  QComboBox* extBox_ = nullptr;
  QSpinBox* maxRows_ = nullptr;
  QTableView* table_ = nullptr;
  CResultModel* model_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* description_ = nullptr;
  QTimer* messageTimer_ = nullptr;

  bool busy_ = false;
  bool hasPending_ = false;
  WindowSearch pending_;
  WindowSearch lastShown_;
  std::string shownText_;
  bool fillingExt_ = false;
  int searchesDone_ = 0;
  double lastMs_ = 0;
  std::string extChosen_;
};
