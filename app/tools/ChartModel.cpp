// Building the analysis charts from the index.
#include "tools/ChartModel.h"

#include <strings.h>

#include <chrono>
#include <cstdlib>

#include "db/AdoDb.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"
#include "util/SortableStringArray.h"

namespace {

// One row per chart kind. ChartKindNames, ChartKindFromName, ChartDescription and the headers all
// read these rows.
struct KindInfo {
  eChartKind kind;
  const char* name;   // the selector entry
  const char* word;   // the command line's short form
  const char* header;
  const char* description;
};

// The rows are in eChartKind order, which RunAnalysisRole relies on when it turns a kind's number
// into its selector entry.
const KindInfo kKinds[] = {
    {eChartKind::kFilesQuantity, "Files Quantity", "quantity", "Files Quantity",
     "This Graph shows the most common types of files on your computer."},
    {eChartKind::kFilesSize, "Files Size", "size", "Files Size",
     "This Graph shows which files types use the most space on your computer."},
    {eChartKind::kIndexSize, "Index Size", "index", "Index Size (Records)",
     "This Graph shows which files types are using the most space in your Text Index.  To speed up your Text "
     "Index searches, use this graph to identify file types you are uninterested in searching, and yet are "
     "taking up index space."},
    {eChartKind::kPartitionsSize, "Storage Partitions Size", "partitions", "Partitions Size (Records)",
     "This Graph shows the internal size of each Storage Partition. This info is geared towards development "
     "purposes."},
};

// Returns nullptr for kUnknown, which has no row. Callers only ask for kinds whose row exists.
const KindInfo* Info(eChartKind kind) {
  for (const KindInfo& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// Formats the value with no decimals after the name in parentheses. A value of 1234 gives a label
// of the form the header shows, "name (1,234)".
std::string BarLabel(const std::string& name, double value) {
  return StrFormat("%s (%s)", name.c_str(), CFormatNumeric::Format_d(value, 0).c_str());
}

}  // namespace

const std::vector<std::string>& ChartKindNames() {
  // The list is built once, on first use, from the rows in table order.
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names;
    for (const KindInfo& k : kKinds) names.push_back(k.name);
    return names;
  }();
  return kNames;
}

eChartKind ChartKindFromName(const std::string& name) {
  // Either form matches, in any case: "SIZE" and "files size" both give kFilesSize. Anything else
  // gives kUnknown.
  for (const KindInfo& k : kKinds)
    if (strcasecmp(name.c_str(), k.name) == 0 || strcasecmp(name.c_str(), k.word) == 0) return k.kind;
  return eChartKind::kUnknown;
}

std::string ChartDescription(eChartKind kind) {
  const KindInfo* info = Info(kind);
  return info ? info->description : "";
}

util::Status CDlgChart::Open(const ChartDomain* domain) {
  // The filter is cleared first, so opening again without a domain drops an earlier group's
  // filter. When the IN list comes out empty, no WHERE clause is added and every extension name is
  // loaded.
  inList_.clear();
  if (domain) CSqlHelper::GenInClause(domain->extIds, inList_);
  std::string sql = "SELECT ExtText,ExtID FROM Extension";
  if (!inList_.empty()) sql += StrFormat(" WHERE ExtID IN(%s)", inList_.c_str());
  extNames_.RemoveAll();
  if (!db_.m_arReader.SelectRowsEx2(sql, extNames_))
    return util::Status::DbError("cannot read the file types: " + db_.LastStatus().message());
  return util::Status::OK();
}

util::Status CDlgChart::Refresh(const std::string& what, ChartView& view,
                                const std::function<void(const ChartView&)>& repaint) {
  const auto start = std::chrono::steady_clock::now();
  // The view is reset before anything else. On failure it is left holding only the "Please
  // Wait..." header, because the builders replace it only once their queries succeed.
  view = ChartView{};
  view.header = kPleaseWait;
  if (repaint) repaint(view);

  const eChartKind kind = ChartKindFromName(what);
  util::Status built;
  switch (kind) {
    case eChartKind::kFilesQuantity:
    case eChartKind::kFilesSize:
    case eChartKind::kIndexSize:
      built = PerExtension(kind, view);
      break;
    case eChartKind::kPartitionsSize:
      built = DoPartitions(view);
      break;
    case eChartKind::kUnknown:
      built = util::Status::InvalidArgument("CDlgChart::_Refresh() Error: Unknown [What]");
      break;
  }
  // On failure the error is returned before timing, footers or description are added.
  if (!built.ok()) return built;

  // The time covers the queries and building the bars, measured on a steady clock.
  view.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The three footers are a blank line, the timing line and a line holding one space. For example,
  // 1.234 seconds reads "Generated in 1.23 Seconds". The SVG writer skips the two blank footers
  // but still keeps their rows.
  view.footers.push_back({"", false});
  view.footers.push_back({StrFormat("Generated in %s Seconds", StrFormat("%.2f", view.seconds).c_str()), true});
  view.footers.push_back({" ", true});
  view.description = ChartDescription(kind);
  return util::Status::OK();
}

util::Status CDlgChart::PerExtension(eChartKind kind, ChartView& view) {
  // The same IN list that limited the extension names in Open also limits the rows counted here.
  const std::string filter = inList_.empty() ? "" : StrFormat("WHERE ExtID IN(%s)", inList_.c_str());
  std::string sql;
  switch (kind) {
    case eChartKind::kFilesQuantity:
      sql = StrFormat("SELECT ExtID,Count(*) Ct FROM Uri %s GROUP BY ExtID ORDER BY Ct DESC", filter.c_str());
      break;
    case eChartKind::kFilesSize:
      sql = StrFormat("SELECT ExtID,SUM(SizeKB) Sm FROM Uri %s GROUP BY ExtID ORDER BY Sm DESC", filter.c_str());
      break;
    // Every kind other than the two file charts is summed over distinct indexed words. Refresh
    // only sends kIndexSize here.
    default:
      sql = StrFormat("SELECT ExtID,SUM(IdxWords_Distinct) Sm FROM Uri %s GROUP BY ExtID ORDER BY Sm DESC",
                      filter.c_str());
      break;
  }
  std::vector<ChartBar> bars;
  const bool ok = db_.m_arReader.ForEachRow(
      sql,
      [&](MAdoRec& r) {
        ChartBar bar;
        const int extId = r.Get_i(0, 0);
        // A NULL ExtID leaves the bar's name empty.
        if (!r.IsNull(0)) extNames_.Lookup(extId, bar.name);
        bar.value = r.Get_d(1, 0);
        bar.label = BarLabel(bar.name, bar.value);
        bars.push_back(std::move(bar));
        // Returning true lets ForEachRow go on to the next row. The bars keep the descending order
        // of the query.
        return true;
      },
      Report::kSilent);
  if (!ok) return util::Status::DbError("cannot read the chart: " + db_.LastStatus().message());
  // The view is replaced only after every row was read, so the "Please Wait..." header stays when
  // the query fails.
  view = ChartView{};
  view.header = Info(kind)->header;
  view.bars = std::move(bars);
  return util::Status::OK();
}

util::Status CDlgChart::DoPartitions(ChartView& view) {
  std::vector<std::string> tables;
  if (!db_.GetFtsWordCount_TableNames(tables))
    return util::Status::DbError("cannot list the word-count partitions: " + db_.LastStatus().message());
  CSortableStringArray counted;
  // Each entry is the row count, a dash and the table name (1200 rows of table T give "1200-T"),
  // so Sort_LeadingInt can order the tables by count.
  for (const std::string& table : tables) counted.Add(StrFormat("%d-%s", db_.QueryRowCt(table), table.c_str()));
  counted.Sort_LeadingInt();
  view = ChartView{};
  view.header = Info(eChartKind::kPartitionsSize)->header;
  for (const std::string& entry : counted) {
    // Splitting at the first dash takes the count the format put in front and keeps any dashes
    // inside the table name.
    const size_t dash = entry.find('-');
    ChartBar bar;
    bar.name = entry.substr(dash + 1);
    bar.value = std::atof(entry.substr(0, dash).c_str());
    bar.label = BarLabel(bar.name, bar.value);
    view.bars.push_back(std::move(bar));
  }
  return util::Status::OK();
}

util::StatusOr<ChartDomain> CDlgChart::FindDomain(MAdoDb& db, const std::string& group) {
  ChartDomain out;
  std::vector<ChartDomain> groups;
  const bool ok = db.m_arReader.ForEachRow(
      "SELECT DgID,Grp FROM DomainGroup ORDER BY DgID",
      [&](MAdoRec& r) {
        ChartDomain g;
        g.id = r.Get_i(0);
        r.Get_s(g.name, 1);
        groups.push_back(std::move(g));
        return true;
      },
      Report::kSilent);
  if (!ok) return util::Status::DbError("cannot read the file-type groups: " + db.LastStatus().message());
  char* end = nullptr;
  // The group counts as a number only when every character is read: "12" is the number 12, while
  // "12a" and "" are matched by name only.
  const long number = std::strtol(group.c_str(), &end, 10);
  const bool isNumber = !group.empty() && end && *end == '\0';
  for (const ChartDomain& g : groups) {
    // Groups are searched in DgID order, and the first group whose id or name (any case) matches
    // wins.
    if ((isNumber && g.id == number) || strcasecmp(g.name.c_str(), group.c_str()) == 0) {
      out = g;
      break;
    }
  }
  // The id is still -1 when no group matched. The error then lists every group's number and name,
  // one per line.
  if (out.id < 0) {
    std::string error = "no file-type group \"" + group + "\"; the groups are:";
    for (const ChartDomain& g : groups) error += StrFormat("\n  %d  %s", g.id, g.name.c_str());
    return util::Status::NotFound(error);
  }
  // The group's extension ids become the list that Open turns into its IN clause.
  if (!db.m_arReader.SelectRows(StrFormat("SELECT ExtID FROM DomainExt WHERE DgID=%d", out.id), out.extIds))
    return util::Status::DbError("cannot read the extensions of the group: " + db.LastStatus().message());
  return out;
}
