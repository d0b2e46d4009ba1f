// The outside libraries of the document readers, each loaded when the
// first file that needs it is read (see platform/LazyLibrary.h): zlib for
// gzip files and PDF streams, libzip for Office, OpenDocument and e-book
// archives, libxml2 for HTML and XML, libpst for Outlook data files. A
// missing library only stops the files that need it: their read fails with
// a message naming the package to install.
//
// Each Load function loads once per process and gives the first outcome
// again; each accessor is valid once its Load succeeded.
#pragma once

#include <libpst/libpst.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>
#include <zlib.h>

#include "platform/LazyLibrary.h"
#include "util/Status.h"

namespace fulltext {

// inflateInit and inflateInit2 are zlib's macros for the two functions
// ending in "_", so `Zlib().inflateInit(&z)` calls through the table.
#define LW_ZLIB_FUNCTIONS(X) X(inflateInit_) X(inflateInit2_) X(inflate) X(inflateReset) X(inflateEnd)
LW_LIBRARY_API(ZlibApi, LW_ZLIB_FUNCTIONS);

#define LW_ZIP_FUNCTIONS(X)                                                                                  \
  X(zip_fdopen) X(zip_discard) X(zip_get_num_entries) X(zip_get_name) X(zip_stat_init) X(zip_stat_index)    \
  X(zip_fopen_index) X(zip_fread) X(zip_fclose) X(zip_get_error) X(zip_file_get_error)                     \
  X(zip_error_init_with_code) X(zip_error_strerror) X(zip_error_fini)
LW_LIBRARY_API(ZipApi, LW_ZIP_FUNCTIONS);

#define LW_XML_FUNCTIONS(X) X(xmlInitParser) X(xmlReadMemory) X(htmlReadMemory) X(xmlFreeDoc)
LW_LIBRARY_API(XmlApi, LW_XML_FUNCTIONS);

#define LW_PST_FUNCTIONS(X)                                                                                  \
  X(pst_open) X(pst_load_index) X(pst_load_extended_attributes) X(pst_parse_item) X(pst_getTopOfFolders)    \
  X(pst_convert_utf8) X(pst_freeItem) X(pst_close)
LW_LIBRARY_API(PstApi, LW_PST_FUNCTIONS);

util::StatusOr<const ZlibApi*> LoadZlib();
util::StatusOr<const ZipApi*> LoadZip();
util::StatusOr<const XmlApi*> LoadXml();
util::StatusOr<const PstApi*> LoadPst();

const ZlibApi& Zlib();
const ZipApi& Zip();
const XmlApi& Xml();
const PstApi& Pst();

}  // namespace fulltext
