// The updater's transfers on libcurl; see UrlTransfer.h.
#include "UrlTransfer.h"

#include <curl/curl.h>
#include <errno.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "util/Format.h"

namespace {

// curl_global_init runs once per process, on whichever transfer comes first.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One libcurl handle, cleaned up when the Easy leaves scope; a failed init leaves h null, which
// each caller checks. libcurl writes its message for the last failure into error.
struct Easy {
  CURL* h = curl_easy_init();
  char error[CURL_ERROR_SIZE] = {0};
  ~Easy() {
    if (h) curl_easy_cleanup(h);
  }
};

struct FileSink {
  std::FILE* file = nullptr;
  bool writeFailed = false;
  int writeErrno = 0;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  size_t n = size * count;
  // A short write makes this callback return 0, so libcurl stops with CURLE_WRITE_ERROR; errno is
  // kept for the detail text.
  if (std::fwrite(data, 1, n, sink->file) != n) {
    sink->writeFailed = true;
    sink->writeErrno = errno;
    return 0;
  }
  return n;
}

struct TextSink {
  std::string* body;
  size_t max;
  bool tooLong = false;
};

size_t WriteToText(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TextSink*>(user);
  size_t n = size * count;
  // Refuses the block that would pass max, e.g. 60 KiB held under a 64 KiB max with 8 KiB
  // arriving; returning 0 makes libcurl stop the transfer.
  if (sink->body->size() + n > sink->max) {
    sink->tooLong = true;
    return 0;
  }
  sink->body->append(data, n);
  return n;
}

struct ProgressState {
  const TransferProgressFn* fn;
  uint64_t offset;  // bytes already in the file before this transfer
  bool cancelled = false;
};

int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* s = static_cast<ProgressState*>(user);
  // With no callback, or an empty function, the transfer goes on without reports.
  if (!s->fn || !*s->fn) return 0;
  // On a resume libcurl counts only this transfer, so the offset is added to both numbers: with 4
  // MiB already held and 1 MiB of 6 MiB received, the report is 5 MiB of 10 MiB. An unknown total
  // is reported as 0.
  uint64_t total = dltotal > 0 ? s->offset + static_cast<uint64_t>(dltotal) : 0;
  if (!(*s->fn)(s->offset + static_cast<uint64_t>(dlnow), total)) {
    s->cancelled = true;
    // A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which Classify turns
    // into kCancelled.
    return 1;
  }
  return 0;
}

bool IsHttps(const std::string& url) { return url.compare(0, 8, "https://") == 0; }

void SetCommon(Easy& e, const std::string& url, const TransferOptions& o) {
  curl_easy_setopt(e.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e.h, CURLOPT_ERRORBUFFER, e.error);
  // Keeps libcurl from using signals for its time-outs.
  curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
  // Only the updater's own protocols, also after a redirect; an https
  // location never falls back to plain http.
  curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "ftp,http,https");
  curl_easy_setopt(e.h, CURLOPT_REDIR_PROTOCOLS_STR, IsHttps(url) ? "https" : "http,https");
  curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e.h, CURLOPT_MAXREDIRS, 5L);
  // Certificate and host name are both checked for https.
  curl_easy_setopt(e.h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e.h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeoutMs));
  // A transfer slower than 1 byte per second for the stall time fails; milliseconds round up to
  // whole seconds, so 15000 gives 15 and 100 gives 1.
  curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_TIME, static_cast<long>((o.stallTimeoutMs + 999) / 1000));
  curl_easy_setopt(e.h, CURLOPT_BUFFERSIZE, o.bufferSize);
  curl_easy_setopt(e.h, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  curl_easy_setopt(e.h, CURLOPT_USERAGENT, "Patchrunner");
  // FTP: active mode (the server connects back), binary transfer.
  curl_easy_setopt(e.h, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(e.h, CURLOPT_TRANSFERTEXT, 0L);
  // The account is sent only when a user is given.
  if (!o.user.empty()) {
    curl_easy_setopt(e.h, CURLOPT_USERNAME, o.user.c_str());
    curl_easy_setopt(e.h, CURLOPT_PASSWORD, o.password.c_str());
  }
}

// The updater's status and text for a library error.
void Classify(CURLcode rc, TransferResult* r) {
  // The libcurl code is kept as a number for the messages and the log.
  r->code = static_cast<int>(rc);
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      r->status = eTransferStatus::kTimedOut;
      r->errorText =
          "CFTPTransferer::CreateConnection, Failed in connect to the FTP server in a timely manner\r\n";
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      r->status = eTransferStatus::kConnectFailed;
      r->errorText = StrFormat("Failed in call to InternetConnect, Error:%d\r\n", r->code);
      break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_BAD_DOWNLOAD_RESUME:
      r->status = eTransferStatus::kOpenRemoteFailed;
      r->errorText = StrFormat("Failed in call to FtpOpenFile, Error:%d\r\n", r->code);
      break;
    case CURLE_WRITE_ERROR:
      r->status = eTransferStatus::kWriteFailed;
      r->errorText = "An exception occured while writing to the download file\r\n";
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      r->status = eTransferStatus::kCancelled;
      r->errorText = "CFTPTransferer::Download, the transfer was cancelled\r\n";
      break;
    default:
      // Any other library error counts as a failed read.
      r->status = eTransferStatus::kReadFailed;
      r->errorText = StrFormat("Failed in call to InternetReadFile, Error:%d\r\n", r->code);
      break;
  }
}

// A missing or unreadable file counts as 0 bytes, which DownloadToFile takes as nothing to resume.
uint64_t FileSize(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

// The result for a libcurl handle that could not be created.
TransferResult OpenFailed() {
  TransferResult r;
  r.status = eTransferStatus::kOpenFailed;
  r.code = static_cast<int>(CURLE_FAILED_INIT);
  r.errorText = StrFormat("Failed in call to InternetOpen, Error:%d\r\n", r.code);
  return r;
}

TransferResult DownloadOnce(const std::string& url, const std::string& localFile, const TransferOptions& options,
                            const TransferProgressFn& progress, uint64_t offset) {
  Easy e;
  if (!e.h) return OpenFailed();
  TransferResult r;
  FileSink sink;
  // A resume appends so the bytes already held stay; otherwise the file is truncated.
  sink.file = std::fopen(localFile.c_str(), offset > 0 ? "ab" : "wb");
  if (!sink.file) {
    r.status = eTransferStatus::kLocalFileFailed;
    // code holds errno here, not a libcurl code.
    r.code = errno;
    r.errorText = StrFormat("Failed to open the file to download into, Error:%d\r\n", r.code);
    r.detail = std::strerror(r.code);
    return r;
  }
  SetCommon(e, url, options);
  curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &sink);
  ProgressState ps{&progress, offset};
  curl_easy_setopt(e.h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(e.h, CURLOPT_XFERINFODATA, &ps);
  curl_easy_setopt(e.h, CURLOPT_NOPROGRESS, 0L);
  if (offset > 0) curl_easy_setopt(e.h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
  CURLcode rc = curl_easy_perform(e.h);
  // The file is closed before the result is judged, so a failure at close turns a success into a
  // write error.
  bool closeFailed = std::fclose(sink.file) != 0;
  // For an ftp location this is an FTP reply code, which is why only http(s) locations have it
  // read as an HTTP status below.
  curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &r.httpStatus);
  r.resumed = offset > 0;
  if (rc == CURLE_OK && closeFailed) rc = CURLE_WRITE_ERROR;
  // An HTTP error page would otherwise sit in the file as if it were the download; it is reported
  // as a missing remote file.
  if (rc == CURLE_OK && url.compare(0, 4, "http") == 0 && r.httpStatus >= 400) {
    rc = CURLE_REMOTE_FILE_NOT_FOUND;
    std::snprintf(e.error, sizeof e.error, "HTTP status %ld", r.httpStatus);
  }
  if (rc != CURLE_OK) {
    Classify(rc, &r);
    // libcurl's own message when it wrote one, else the general text for the code.
    r.detail = e.error[0] ? e.error : curl_easy_strerror(rc);
    if (sink.writeFailed) r.detail += StrFormat(" (%s)", std::strerror(sink.writeErrno));
  }
  // The size on disk after the attempt, set on failure too and counting a resumed part.
  r.bytes = FileSize(localFile);
  return r;
}

}  // namespace

TransferResult DownloadToFile(const std::string& url, const std::string& localFile, const TransferOptions& options,
                              const TransferProgressFn& progress) {
  GlobalInit();
  // Any file already at that path is taken as the start of this download; 0 bytes starts afresh.
  const uint64_t have = FileSize(localFile);
  TransferResult r = DownloadOnce(url, localFile, options, progress, have);
  // A local part longer than the file on the server is not a part of it:
  // start again from the beginning.
  if (r.resumed && r.code == static_cast<int>(CURLE_BAD_DOWNLOAD_RESUME))
    r = DownloadOnce(url, localFile, options, progress, 0);
  return r;
}

TransferResult FetchText(const std::string& url, const TransferOptions& options, std::string* body) {
  GlobalInit();
  Easy e;
  if (!e.h) return OpenFailed();
  // Emptied first so a failed fetch never leaves earlier text behind.
  body->clear();
  // A maxBytes of 0 means a 1 MiB limit.
  TextSink sink{body, options.maxBytes ? options.maxBytes : size_t{1} << 20};
  SetCommon(e, url, options);
  curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, WriteToText);
  curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &sink);
  TransferResult r;
  CURLcode rc = curl_easy_perform(e.h);
  // The HTTP status is only recorded here; statuses from 400 up are not an error, so callers check
  // httpStatus.
  curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &r.httpStatus);
  if (rc != CURLE_OK) {
    Classify(rc, &r);
    r.detail = e.error[0] ? e.error : curl_easy_strerror(rc);
    // A reply over the limit ends as a write error; this replaces the library's message with the
    // reason.
    if (sink.tooLong) r.detail = "the reply is longer than a version file can be";
  }
  r.bytes = body->size();
  return r;
}
