// What the schema steps ask of the database's own catalog, and the few
// changes of layout that each engine makes its own way: whether a table,
// column, index or key exists, which columns form a primary key, and on the
// embedded engine (which cannot add or drop a key of an existing table) a
// table rebuilt with its keys. Names are compared without regard to case,
// as both engines treat them.
#pragma once

#include <string>
#include <vector>

class MAdoDb;

namespace installcatalog {

bool TableExists(MAdoDb& db, const std::string& table);
bool ColumnExists(MAdoDb& db, const std::string& table, const std::string& column);
// An index of that name; on `table` only when `table` is not empty.
bool IndexExists(MAdoDb& db, const std::string& table, const std::string& name);
// The number of columns of the index `name` (0: no such index).
int IndexColumnCount(MAdoDb& db, const std::string& name);
// The columns of the table's primary key, in key order (empty: none).
std::vector<std::string> PrimaryKeyColumns(MAdoDb& db, const std::string& table);
// Whether `table` has a foreign key from `column` to `refTable`.
bool HasForeignKey(MAdoDb& db, const std::string& table, const std::string& column, const std::string& refTable);

// A text column type of `length` characters in the engine's words.
std::string TextType(MAdoDb& db, int length);

// One column as the embedded engine describes it.
struct Column {
  std::string name;
  std::string type;
  bool notNull = false;
  std::string defaultValue;  // as written in the table's definition; "" for none
};
// The columns of a table on the embedded engine, in table order.
std::vector<Column> SqliteColumns(MAdoDb& db, const std::string& table);
// The column definitions of a CREATE TABLE for `columns`.
std::string ColumnDefinitions(const std::vector<Column>& columns);

// Rebuilds a table of the embedded engine: `create` makes "<table>_new" with
// the wanted keys, `copy` fills it from the old table, then the old table
// goes and the new one takes its name, all in one transaction. Foreign-key
// enforcement is off meanwhile, so dropping a referenced table does not
// cascade into the tables that refer to it. `extra` (indexes of the table)
// run after the rename. False, with the table as it was, when a statement
// failed (logged).
bool SqliteRebuildTable(MAdoDb& db, const std::string& table, const std::string& create, const std::string& copy,
                        const std::vector<std::string>& extra = {});

}  // namespace installcatalog
