// The file-types page of the configuration: every extension the index
// knows, whether its text is read (FtsExt) and by which reader kind
// (Extension.FtsAppID, with its size limit), and the file-type groups it
// belongs to (DomainExt). The table is read and written on the database
// thread; Apply writes what changed in one transaction and tells a running
// monitor to reload its extensions (PATHS-CHANGE with wParam 1). Files of a
// changed type are read again by the next reindex, which sees their stored
// reader kind differ.
#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/Status.h"

class CDbWorker;
class CLogMgr;
class MAdoDb;
class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QTableWidget;

struct FileTypeRow {
  int extId = 0;  // 0: added on the page, not stored yet
  std::string ext;
  int ftsAppId = 0;
  bool fullText = false;
  int maxSizeKb = 0;
  std::vector<int> groups;  // DgIDs, ascending
};

struct FileTypeTable {
  std::vector<FileTypeRow> rows;                   // by extension
  std::vector<std::pair<int, std::string>> kinds;  // reader kind id, its name and description
  std::vector<std::pair<int, std::string>> groups;  // DgID, group name
};

// Reads the table, or says which statement failed.
util::StatusOr<FileTypeTable> LoadFileTypes(MAdoDb& db);
// Writes the rows of `edited` that differ from `stored`, in one
// transaction; the value tells whether anything was written.
util::StatusOr<bool> SaveFileTypes(MAdoDb& db, CLogMgr* log, const FileTypeTable& stored, const FileTypeTable& edited);

class CFileTypesPage : public QWidget {
  Q_OBJECT

 public:
  CFileTypesPage(CDbWorker& worker, MAdoDb* db, CLogMgr* log, QWidget* parent = nullptr);

  // --- The page's actions (its controls, and tests) -------------------------------
  bool Loaded() const { return loaded_; }
  // A new extension (".xyz"), read as text; false with a message when it
  // is no extension or is listed already.
  bool AddExtension(const QString& ext);
  bool SetFullText(const QString& ext, bool on);
  bool SetReader(const QString& ext, int ftsAppId);
  bool SetMaxSizeKb(const QString& ext, int kb);
  bool SetInGroup(const QString& ext, int groupId, bool in);
  // The DgID of a group by its name; 0 when there is none.
  int GroupId(const QString& name) const;
  const FileTypeRow* Row(const QString& ext) const;
  const FileTypeTable& Table() const { return edited_; }
  // Writes the changes on the database thread; Saved() turns true when done.
  void Apply();
  bool Saved() const { return saved_; }
  bool SaveOk() const { return saveOk_; }

 private:
  FileTypeRow* DoFind(const QString& ext);
  void Refill();
  void ShowSelected();
  QString SelectedExt() const;

  CDbWorker& worker_;
  MAdoDb* db_;
  CLogMgr* log_;
  FileTypeTable stored_;
  FileTypeTable edited_;
  QComboBox* filter_ = nullptr;
  QTableWidget* table_ = nullptr;
  QComboBox* reader_ = nullptr;
  QSpinBox* maxSize_ = nullptr;
  QListWidget* groupList_ = nullptr;
  QLabel* status_ = nullptr;
  bool loaded_ = false;
  bool saved_ = false;
  bool saveOk_ = false;
  bool filling_ = false;
};
