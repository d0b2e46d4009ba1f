// One row of IndexHistory: written after every indexing run and every
// statistics update.
#pragma once

#include <ctime>
#include <string>

class MAdoDb;

struct CIndexHistoryRow {
  std::string machineName;
  std::string rootDirectory;  // "" for a run over all index paths
  std::time_t start = 0;      // local time of the start
  int durationMs = 0;
  std::string result;
  int filenamesOnly = 0;
  int added = 0;
  int deleted = 0;
  int modified = 0;
  std::string diagText;
};

// The start time as the row stores it: "%m-%d-%Y %H:%M:%S", local time.
std::string IndexHistoryDate(std::time_t t);

// Adds the row; failures go to the always-on log.
bool InsertIndexHistory(MAdoDb& db, const CIndexHistoryRow& row);
