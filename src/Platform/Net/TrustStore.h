#pragma once

#include <memory>
#include <optional>
#include <string>

typedef struct x509_store_st X509_STORE;
typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace obrix::platform {

// The certificate authorities that HTTPS connections are checked against: the system trust store (the
// file and folder the HTTP library would load itself), with the certificates of an extra CA file added
// when one is given.
//
// Reading the system store costs far more than a request's own TLS work, so it is read once per process,
// and the store made with a CA file is kept until another file (another path, or the same path rewritten)
// is asked for. A store handed out is shared by every connection that uses it, on any thread; callers only
// verify against it, through verify. Thread safe.
class TrustStore {
public:
    // Null when the system store or the CA file cannot be read; asked again, the files are read again.
    static std::shared_ptr<X509_STORE> shared(const std::optional<std::string>& caFile);

    // Verifies a chain set up against a shared store (X509_verify_cert). The library's folder lookup adds
    // what it finds to the store it searches, unguarded against readers on other threads, so verifications
    // take turns; each is short beside the handshake around it. Reading the whole folder up front instead
    // would double the one-time cost of the system store.
    static bool verify(X509_STORE_CTX* chain);
};

}  // namespace obrix::platform
