// The default path lists: the index paths and omit folders a new database
// starts with, and that the user gets back on request. "/" is indexed, the
// operating system's own trees are not, and folders with names such as
// "Temp", ".cache" or "node_modules" are never indexed wherever they lie.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CMap_Path;

// The system trees excluded below "/" when they exist (each ends in "/").
const std::vector<std::string>& DefaultExcludedTrees();
// The omit folder names, in the order they are added.
const std::vector<std::string>& DefaultOmitNames();

// Whether a path is a real folder (a symbolic link to one is not: the walk
// never follows links, so there is nothing to exclude).
bool IsRealFolder(const std::string& path);

// Fills both lists with the defaults: entries already in the index path
// list are marked deleted first and come back when they are defaults (the
// same for the omit list); the defaults are then added, quietly.
// `programFolder` (the per-user data folder, may be empty) is excluded like
// the system trees. `isFolder` tells which candidate folders exist.
void BuildDefaultPaths(CMap_Path& paths, CMap_Path& omits, const std::string& programFolder,
                       const std::function<bool(const std::string&)>& isFolder = IsRealFolder);
