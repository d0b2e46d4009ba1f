// The words the index holds for one file, and the dialog that lists them:
// shared by the search window's rows and the monitor window's activity.
// The queries run on whatever thread owns the connection; the dialog on
// the window thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

class MAdoDb;
class QString;
class QWidget;

using IndexedWordList = std::vector<std::pair<std::string, int>>;  // word, count

// The FileID of the file `name` in the folder `folder` (with its trailing
// "/"); -1 when the index does not hold it.
int IndexedFileId(MAdoDb& db, const std::string& folder, const std::string& name);
// Every word of the file with its count, over all word-count tables.
IndexedWordList IndexedWordsOfFile(MAdoDb& db, int fileId);
// Shows the words of `path` (most frequent first) and waits for Close.
void ShowIndexedWordsDialog(QWidget* parent, const QString& path, const IndexedWordList& words);
