// The digest back ends: thin owners of a libgcrypt or OpenSSL context.
// Both libraries are loaded at the first checksum that needs them.
#include "hash/Digest.h"

#include <gcrypt.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <mutex>

#include "hash/Md2.h"
#include "platform/LazyLibrary.h"

namespace hash {
namespace {

// This list of names goes to LW_LIBRARY_API to make GcryptApi, and the code below calls its
// members by these same names.
#define LW_GCRYPT_FUNCTIONS(X)                                                                               \
  X(gcry_check_version) X(gcry_control) X(gcry_md_open) X(gcry_md_write) X(gcry_md_read)                    \
  X(gcry_md_get_algo_dlen) X(gcry_md_close) X(gcry_strerror)
LW_LIBRARY_API(GcryptApi, LW_GCRYPT_FUNCTIONS);

#define LW_CRYPTO_FUNCTIONS(X)                                                                               \
  X(OSSL_LIB_CTX_new) X(OSSL_PROVIDER_load) X(EVP_MD_fetch) X(EVP_MD_CTX_new) X(EVP_DigestInit_ex)          \
  X(EVP_DigestUpdate) X(EVP_DigestFinal_ex) X(EVP_MD_CTX_free)
LW_LIBRARY_API(CryptoApi, LW_CRYPTO_FUNCTIONS);

constexpr platform::LibraryInfo kGcrypt = {"the cryptographic library", LOOKWISE_SONAME_GCRYPT, "LOOKWISE_LIBGCRYPT",
                                           "libgcrypt20", "to compute checksums"};
constexpr platform::LibraryInfo kCrypto = {"the OpenSSL crypto library", LOOKWISE_SONAME_CRYPTO,
                                           "LOOKWISE_LIBCRYPTO", "libssl3", "to compute checksums"};

// libgcrypt wants its version check before first use; secure memory is not
// needed for checksums of files.
void InitGcrypt(const GcryptApi& gcry) {
  // std::call_once runs the setup once per process, even when the first checksums start at the
  // same time on several threads.
  static std::once_flag once;
  std::call_once(once, [&gcry] {
    // Setup is skipped when libgcrypt already reports that its initialization is finished.
    if (!gcry.gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      gcry.gcry_check_version(nullptr);
      gcry.gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
      gcry.gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
  });
}

// Owns an open libgcrypt digest handle and closes it in the destructor. The GcryptApi it refers to
// must outlive it.
class GcryptDigest : public Digest {
 public:
  GcryptDigest(const GcryptApi& gcry, gcry_md_hd_t hd, int algo) : gcry_(gcry), hd_(hd), algo_(algo) {}
  ~GcryptDigest() override { gcry_.gcry_md_close(hd_); }
  void Update(const uint8_t* data, size_t length) override { gcry_.gcry_md_write(hd_, data, length); }
  std::vector<uint8_t> Final() override {
    // gcry_md_read points into the handle's own memory, so the digest is copied out, with the
    // algorithm's digest length, before the handle can close.
    const unsigned char* d = gcry_.gcry_md_read(hd_, algo_);
    return std::vector<uint8_t>(d, d + gcry_.gcry_md_get_algo_dlen(algo_));
  }

 private:
  const GcryptApi& gcry_;
  gcry_md_hd_t hd_;
  int algo_;
};

// MD4 lives in OpenSSL's legacy provider. A library context of our own
// loads it beside the default provider, so the process-wide defaults of
// other OpenSSL users (the updater's downloads) stay as they are.
OSSL_LIB_CTX* SystemContext(const CryptoApi& crypto) {
  // This static is built only on the first call, with that call's `crypto`. When OSSL_LIB_CTX_new
  // fails, the null is kept and every later fetch is skipped.
  static OSSL_LIB_CTX* ctx = [&crypto] {
    OSSL_LIB_CTX* c = crypto.OSSL_LIB_CTX_new();
    if (c) {
      // The results of both provider loads are ignored. A missing legacy provider shows up later
      // as a failed MD4 fetch.
      crypto.OSSL_PROVIDER_load(c, "default");
      crypto.OSSL_PROVIDER_load(c, "legacy");
    }
    return c;
  }();
  return ctx;
}

class OpenSslDigest : public Digest {
 public:
  // Owns the OpenSSL digest context and frees it in the destructor.
  OpenSslDigest(const CryptoApi& crypto, EVP_MD_CTX* ctx) : crypto_(crypto), ctx_(ctx) {}
  ~OpenSslDigest() override { crypto_.EVP_MD_CTX_free(ctx_); }
  void Update(const uint8_t* data, size_t length) override { crypto_.EVP_DigestUpdate(ctx_, data, length); }
  std::vector<uint8_t> Final() override {
    // The buffer gets the largest digest size, then is cut down to the byte count that
    // EVP_DigestFinal_ex reports.
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    crypto_.EVP_DigestFinal_ex(ctx_, out.data(), &n);
    out.resize(n);
    return out;
  }

 private:
  const CryptoApi& crypto_;
  EVP_MD_CTX* ctx_;
};

// Wraps CMd2 and needs no library to be loaded.
class Md2Digest : public Digest {
 public:
  void Update(const uint8_t* data, size_t length) override { md2_.Update(data, length); }
  std::vector<uint8_t> Final() override {
    auto d = md2_.Final();
    return std::vector<uint8_t>(d.begin(), d.end());
  }

 private:
  CMd2 md2_;
};

}  // namespace

util::StatusOr<std::unique_ptr<Digest>> MakeLibraryDigest(int algorithm, int sha2Bits) {
  // Unknown ids and MD2 fall to the default case and give NotSupported, before any library is
  // loaded.
  int algo = 0;
  switch (algorithm) {
    case haCRC32: algo = GCRY_MD_CRC32; break;
    case haGOST: algo = GCRY_MD_GOSTR3411_94; break;
    case haMD4: algo = GCRY_MD_MD4; break;
    case haMD5: algo = GCRY_MD_MD5; break;
    case haSHA1: algo = GCRY_MD_SHA1; break;
    case haSHA2:
      // Any sha2Bits other than 512 or 384 gives SHA-256.
      algo = sha2Bits == 512 ? GCRY_MD_SHA512 : sha2Bits == 384 ? GCRY_MD_SHA384 : GCRY_MD_SHA256;
      break;
    default:
      return util::Status::NotSupported("no library routine for this algorithm");
  }
  // The library is loaded at most once, and a failure to load is returned as it is.
  util::StatusOr<const GcryptApi*> loaded = platform::LoadOnce<GcryptApi>(kGcrypt);
  if (!loaded.ok()) return loaded.status();
  const GcryptApi& gcry = **loaded;
  InitGcrypt(gcry);
  gcry_md_hd_t hd = nullptr;
  gcry_error_t rc = gcry.gcry_md_open(&hd, algo, 0);
  // libgcrypt's own error text goes into the status message.
  if (rc) return util::Status::NotSupported(std::string("gcry_md_open failed: ") + gcry.gcry_strerror(rc));
  // The unique_ptr is converted to unique_ptr<Digest> to fit the StatusOr.
  return std::unique_ptr<Digest>(std::make_unique<GcryptDigest>(gcry, hd, algo));
}

util::StatusOr<std::unique_ptr<Digest>> MakeSystemDigest(int algorithm) {
  // The name chooses the algorithm and also names it in the error message.
  const char* name = algorithm == haMD4 ? "MD4" : algorithm == haMD5 ? "MD5" : algorithm == haSHA1 ? "SHA1" : nullptr;
  if (!name) return util::Status::NotSupported("no system service for this algorithm");
  util::StatusOr<const CryptoApi*> loaded = platform::LoadOnce<CryptoApi>(kCrypto);
  if (!loaded.ok()) return loaded.status();
  const CryptoApi& crypto = **loaded;
  // Each algorithm is fetched once: a fetch looks through the providers.
  static const std::array<EVP_MD*, 3> kFetched = [&crypto] {
    std::array<EVP_MD*, 3> mds{};
    OSSL_LIB_CTX* libctx = SystemContext(crypto);
    const char* names[] = {"MD4", "MD5", "SHA1"};
    for (size_t i = 0; i < mds.size(); ++i)
      mds[i] = libctx ? crypto.EVP_MD_fetch(libctx, names[i], nullptr) : nullptr;
    return mds;
  }();
  // The index follows the order of `names` above, and a non-null `name` guarantees one of the
  // three.
  EVP_MD* md = kFetched[algorithm == haMD4 ? 0 : algorithm == haMD5 ? 1 : 2];
  EVP_MD_CTX* ctx = md ? crypto.EVP_MD_CTX_new() : nullptr;
  // A context that cannot be made or initialised is freed, and the call reports NotSupported.
  if (!ctx || !crypto.EVP_DigestInit_ex(ctx, md, nullptr)) {
    crypto.EVP_MD_CTX_free(ctx);
    return util::Status::NotSupported(std::string("the system service has no ") + name);
  }
  return std::unique_ptr<Digest>(std::make_unique<OpenSslDigest>(crypto, ctx));
}

// MD2 has no library to load, so this never fails.
std::unique_ptr<Digest> MakeMd2Digest() { return std::make_unique<Md2Digest>(); }

}  // namespace hash
