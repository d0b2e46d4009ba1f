// Where the readers' libraries are found and what a user installs when
// one is missing; see ReaderLibraries.h.
#include "readers/ReaderLibraries.h"

namespace fulltext {
namespace {

constexpr platform::LibraryInfo kZlib = {"the compression library", LOOKWISE_SONAME_ZLIB, "LOOKWISE_LIBZ", "zlib1g",
                                         "to read gzip files and PDF documents"};
constexpr platform::LibraryInfo kZip = {"the zip library", LOOKWISE_SONAME_ZIP, "LOOKWISE_LIBZIP", "libzip4",
                                        "to read Office, OpenDocument, e-book and zip files"};
constexpr platform::LibraryInfo kXml = {"the XML library", LOOKWISE_SONAME_XML2, "LOOKWISE_LIBXML2", "libxml2",
                                        "to read HTML and XML files"};
constexpr platform::LibraryInfo kPst = {"the Outlook data file library", LOOKWISE_SONAME_PST, "LOOKWISE_LIBPST",
                                        "libpst4", "to read Outlook data files"};

}  // namespace

util::StatusOr<const ZlibApi*> LoadZlib() { return platform::LoadOnce<ZlibApi>(kZlib); }
util::StatusOr<const ZipApi*> LoadZip() { return platform::LoadOnce<ZipApi>(kZip); }
util::StatusOr<const XmlApi*> LoadXml() { return platform::LoadOnce<XmlApi>(kXml); }
util::StatusOr<const PstApi*> LoadPst() { return platform::LoadOnce<PstApi>(kPst); }

// The tables' addresses are kept: the accessors are called per block read.
template <class Api, util::StatusOr<const Api*> (*Load)()>
const Api& Loaded() {
  static const Api* const api = *Load();
  return *api;
}

const ZlibApi& Zlib() { return Loaded<ZlibApi, LoadZlib>(); }
const ZipApi& Zip() { return Loaded<ZipApi, LoadZip>(); }
const XmlApi& Xml() { return Loaded<XmlApi, LoadXml>(); }
const PstApi& Pst() { return Loaded<PstApi, LoadPst>(); }

}  // namespace fulltext
