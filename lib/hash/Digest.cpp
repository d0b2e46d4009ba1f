// The digest back ends: thin owners of a libgcrypt or OpenSSL context.
#include "hash/Digest.h"

#include <gcrypt.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <mutex>

#include "hash/Md2.h"

namespace hash {
namespace {

// libgcrypt wants its version check before first use; secure memory is not
// needed for checksums of files.
void InitGcrypt() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      gcry_check_version(nullptr);
      gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
  });
}

class GcryptDigest : public Digest {
 public:
  GcryptDigest(gcry_md_hd_t hd, int algo) : hd_(hd), algo_(algo) {}
  ~GcryptDigest() override { gcry_md_close(hd_); }
  void Update(const uint8_t* data, size_t length) override { gcry_md_write(hd_, data, length); }
  std::vector<uint8_t> Final() override {
    const unsigned char* d = gcry_md_read(hd_, algo_);
    return std::vector<uint8_t>(d, d + gcry_md_get_algo_dlen(algo_));
  }

 private:
  gcry_md_hd_t hd_;
  int algo_;
};

// MD4 lives in OpenSSL's legacy provider. A library context of our own
// loads it beside the default provider, so the process-wide defaults of
// other OpenSSL users (the updater's downloads) stay as they are.
OSSL_LIB_CTX* SystemContext() {
  static OSSL_LIB_CTX* ctx = [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    if (c) {
      OSSL_PROVIDER_load(c, "default");
      OSSL_PROVIDER_load(c, "legacy");
    }
    return c;
  }();
  return ctx;
}

class OpenSslDigest : public Digest {
 public:
  explicit OpenSslDigest(EVP_MD_CTX* ctx) : ctx_(ctx) {}
  ~OpenSslDigest() override { EVP_MD_CTX_free(ctx_); }
  void Update(const uint8_t* data, size_t length) override { EVP_DigestUpdate(ctx_, data, length); }
  std::vector<uint8_t> Final() override {
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_, out.data(), &n);
    out.resize(n);
    return out;
  }

 private:
  EVP_MD_CTX* ctx_;
};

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
  int algo = 0;
  switch (algorithm) {
    case haCRC32: algo = GCRY_MD_CRC32; break;
    case haGOST: algo = GCRY_MD_GOSTR3411_94; break;
    case haMD4: algo = GCRY_MD_MD4; break;
    case haMD5: algo = GCRY_MD_MD5; break;
    case haSHA1: algo = GCRY_MD_SHA1; break;
    case haSHA2:
      algo = sha2Bits == 512 ? GCRY_MD_SHA512 : sha2Bits == 384 ? GCRY_MD_SHA384 : GCRY_MD_SHA256;
      break;
    default:
      return util::Status::NotSupported("no library routine for this algorithm");
  }
  InitGcrypt();
  gcry_md_hd_t hd = nullptr;
  gcry_error_t rc = gcry_md_open(&hd, algo, 0);
  if (rc) return util::Status::NotSupported(std::string("gcry_md_open failed: ") + gcry_strerror(rc));
  return std::unique_ptr<Digest>(std::make_unique<GcryptDigest>(hd, algo));
}

util::StatusOr<std::unique_ptr<Digest>> MakeSystemDigest(int algorithm) {
  const char* name = algorithm == haMD4 ? "MD4" : algorithm == haMD5 ? "MD5" : algorithm == haSHA1 ? "SHA1" : nullptr;
  if (!name) return util::Status::NotSupported("no system service for this algorithm");
  // Each algorithm is fetched once: a fetch looks through the providers.
  static const std::array<EVP_MD*, 3> kFetched = [] {
    std::array<EVP_MD*, 3> mds{};
    OSSL_LIB_CTX* libctx = SystemContext();
    const char* names[] = {"MD4", "MD5", "SHA1"};
    for (size_t i = 0; i < mds.size(); ++i) mds[i] = libctx ? EVP_MD_fetch(libctx, names[i], nullptr) : nullptr;
    return mds;
  }();
  EVP_MD* md = kFetched[algorithm == haMD4 ? 0 : algorithm == haMD5 ? 1 : 2];
  EVP_MD_CTX* ctx = md ? EVP_MD_CTX_new() : nullptr;
  if (!ctx || !EVP_DigestInit_ex(ctx, md, nullptr)) {
    EVP_MD_CTX_free(ctx);
    return util::Status::NotSupported(std::string("the system service has no ") + name);
  }
  return std::unique_ptr<Digest>(std::make_unique<OpenSslDigest>(ctx));
}

std::unique_ptr<Digest> MakeMd2Digest() { return std::make_unique<Md2Digest>(); }

}  // namespace hash
