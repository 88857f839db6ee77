#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <openssl/x509.h>

#include "Crypto.h"

namespace sandbox {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Cert = std::unique_ptr<X509, X509Free>;

// A deliberately wrong server certificate, for the client's trust tests.
enum class CertFault { none, selfSigned, expired, wrongHost };

std::optional<CertFault> parseCertFault(const std::string& text);

// What the TLS server presents: the leaf, its key, and the authority that issued it (sent as the chain).
struct ServerIdentity {
    Cert leaf;
    Pkey leafKey;
    Cert authority;
};

// Makes or reuses the test authority and the localhost/127.0.0.1 server certificate in stateDir, and
// writes the authority as stateDir/ca.pem. A fault replaces the server certificate for this run only.
ServerIdentity prepareServerIdentity(const std::filesystem::path& stateDir, CertFault fault);

}  // namespace sandbox
