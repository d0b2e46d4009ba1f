// The file-type rows that the schema steps change: an extension's reader
// kind and size limit (Extension), whether its text is indexed (FtsExt),
// its search domains (DomainExt) and the reader kinds themselves (FtsApp).
// Also the choice of the PDF reader and the default set of full-text
// extensions. Every statement runs with the log flag: a failure is written
// to the always-on log and the caller goes on.
#pragma once

#include <string>
#include <vector>

class CDlgProgress;
class CLogMgr;
class MAdoDb;

// Which PDF text extraction is available (the code of the detection).
enum PdfExtraction : int {
  kPdfOwnReader = 0,   // the program's own PDF reader (kind 1000)
  kPdfAcrobat = 1,     // the Acrobat automation reader (kind 200)
  kPdfUnknown = 2,     // the file types could not be read
};

struct PdfChoice {
  int code = kPdfOwnReader;
  int ftsAppId = 1000;
};

// Size limit of the PDF reader kinds, in KB.
constexpr int kPdfMaxSizeKb = 16000;

// Whether the page reader of kind 200 is there. On this platform it is
// Poppler, linked into the program, so it always is.
bool AcrobatReaderInstalled();
// The reader the ".pdf" extension should get: Acrobat when installed, else
// the program's own.
PdfChoice DetectPdfExtraction();

class CExtensionOps {
 public:
  CExtensionOps(MAdoDb& db, CLogMgr* log) : db_(db), log_(log) {}

  // The ExtID of an extension (such as ".pdf"); 0 when there is none.
  int ExtId(const std::string& ext);
  // Adds the extension with its reader kind and size limit (KB, -1 none),
  // or sets both when it exists. Tried twice; the second failure logs
  // "Extension Add Failure: [ext] ".
  bool AddOrUpdate(const std::string& ext, int ftsAppId, int maxSizeKb);
  // The same with the size limit a new database gives the extension, or the
  // default text size when it has none.
  bool AddOrUpdate(const std::string& ext, int ftsAppId);
  // Full-text indexing of an extension switched on (once) or off.
  bool AddToFtsExt(const std::string& ext);
  bool RemoveFromFtsExt(const std::string& ext);
  // The DgID of a search domain by its name; 0 when there is none.
  int DomainGroupId(const std::string& name);
  // Puts the extension into a search domain (once).
  bool AddToDomainGroup(int dgId, const std::string& ext);
  // Takes the extension out of every search domain.
  bool RemoveFromAllDomainGroups(const std::string& ext);
  // Adds a reader kind, or sets its description (and overview, when given)
  // when it exists.
  bool SetFtsApp(int ftsAppId, const std::string& desc, const std::string& overview = "");

 private:
  void Log(const std::string& text);

  MAdoDb& db_;
  CLogMgr* log_;
};

// The default set of full-text extensions ("Setting Defaults..."): every
// text and media type, less the noisy text types, plus the document, web,
// archive and mail types; the PDF reader is detected on the way. Returns the
// detection's code, or kPdfUnknown when the file types cannot be read.
// `progress` may be null.
int DefaultFullTextExts(MAdoDb& db, CLogMgr* log, CDlgProgress* progress, std::vector<int>& extIds);
// Replaces FtsExt with `extIds` in one transaction.
bool ReplaceFtsExt(MAdoDb& db, const std::vector<int>& extIds);
