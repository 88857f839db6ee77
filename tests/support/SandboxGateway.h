#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

#include <obrix/Util/Settings.h>

namespace obrix::test {

// Runs the sandbox gateway (tools/sandbox-gateway) as a child process for one test or test suite:
// HTTPS on 127.0.0.1 with a free port, a fresh state folder and its own test certificate authority.
// The destructor stops the process (and the child also dies with the thread that made it).
class SandboxGateway {
public:
    struct Merchant {
        std::string keyId;
        std::string secret;
    };

    // The merchants documented in tools/sandbox-gateway/README.md.
    static Merchant merchant();          // card, Amex, direct debit and QR services
    static Merchant cardMerchant();      // the card service only
    static Merchant qrMerchant();        // the QR service only
    // A scenario merchant: target "" for the service list, "qr" or "pan" for the transaction's later request.
    static Merchant scenario(const std::string& name, const std::string& target = "");

    // Test cards (see the README): the gateway decides by the card number.
    struct Cards {
        static constexpr const char* approved = "4111111111111111";
        static constexpr const char* approvedMastercard = "5555555555554444";
        static constexpr const char* approvedAmex = "378282246310005";
        static constexpr const char* threeDSecure = "4000000000003220";
        static constexpr const char* declined = "4000000000000002";          // "SBX-05", action "2"
        static constexpr const char* insufficientFunds = "4000000000009995"; // "SBX-51", action "2"
        static constexpr const char* wrongCvv = "000";                       // any card: "SBX-N7", action "1"
    };

    // extraArgs go to the gateway after the fixture's own options (e.g. {"--cert-fault", "expired"}).
    // A given stateDir is reused and kept; by default a fresh temporary one is made and removed afterwards.
    explicit SandboxGateway(std::vector<std::string> extraArgs = {}, std::optional<std::string> stateDir = {});
    ~SandboxGateway();
    SandboxGateway(const SandboxGateway&) = delete;
    SandboxGateway& operator=(const SandboxGateway&) = delete;

    // "127.0.0.1:PORT".
    const std::string& host() const { return host_; }
    // "localhost:PORT".
    std::string localhostHost() const;
    int port() const { return port_; }
    const std::string& stateDir() const { return stateDir_; }
    // The gateway's certificate authority (PEM).
    std::string caFile() const;
    // "https://127.0.0.1:PORT" + path.
    std::string url(const std::string& path) const;

    // Lowercase hexadecimal HMAC-SHA256 of body under secret: what the "hmac" header carries.
    static std::string hmacFor(const std::string& body, const std::string& secret);

    // Points the gateway service host, the gateway web host and the CA file at this gateway.
    void applyTo(obrix::Settings& settings) const;

    // A request made with libcurl, verifying the server against caFile().
    struct Reply {
        long status = 0;
        std::string body;
        std::map<std::string, std::string> headers;  // names in lower case
        std::vector<std::string> headerNames;        // names as the gateway wrote them
        int curlCode = 0;                             // CURLE_OK when the exchange completed
        std::string curlError;
        std::optional<std::string> header(const std::string& lowerCaseName) const;
        nlohmann::json json() const;  // the body as JSON, null when it is not JSON
    };
    struct RequestOptions {
        std::map<std::string, std::string> headers;
        bool followRedirects = false;
        long timeoutSeconds = 30;
        std::optional<std::string> caFile;  // default: the gateway's CA; "" for the system store only
        std::string host;                   // default: host()
        bool verify = true;                 // false: no peer or host check at all
    };
    Reply post(const std::string& path, const std::string& body, const RequestOptions& options) const;
    Reply get(const std::string& path, const RequestOptions& options) const;
    Reply post(const std::string& path, const std::string& body) const { return post(path, body, RequestOptions()); }
    Reply get(const std::string& path) const { return get(path, RequestOptions()); }

    // A signed service-list request as the merchant makes it.
    Reply requestServiceList(const Merchant& merchant, const std::string& txnReq) const;

    // What the gateway last received at an endpoint ("TxnReqListener", "getApsQrData", "panSubmit"): header
    // names and values, body, body length, count, "signatureMatched", decrypted "cardNo" and "cvv".
    // Null when nothing arrived there since the start or the last reset. Works with a faulty certificate too.
    nlohmann::json lastReceived(const std::string& endpoint) const;
    // Forgets what was received.
    void resetInspection() const;

private:
    void stop();

    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    bool ownsStateDir_ = false;
    bool faultyCertificate_ = false;
    std::string stateDir_;
    std::string host_;
    int port_ = 0;
};

}  // namespace obrix::test
