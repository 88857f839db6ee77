#include "Model/Service/NetworkHandler.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Util/Logger.h>
#include <obrix/Util/Settings.h>

#include "Model/Error/ErrorCodeHandler.h"
#include "Model/Handler/MessageHandler.h"
#include "Platform/Dispatch/SerialQueue.h"
#include "Util/Describe.h"

namespace obrix {

const std::string NetworkHandler::authenticationMethodServerTrust = "URLAuthenticationMethodServerTrust";
const std::string NetworkHandler::authenticationMethodClientCertificate = "URLAuthenticationMethodClientCertificate";

namespace {

std::shared_ptr<QUARNError> cannotBeMade(StageEntry stage) {
    return tableError(stage, ActionEntry::One, ErrorEntry::CannotMakeRequest);
}

// One request from sending to completion; owned by its worker.
struct Transfer {
    std::shared_ptr<NetworkHandler> delegate;
    std::shared_ptr<platform::SerialQueue> queue;
    NetworkHandler::URLRequest request;
    NetworkHandler::TransportHandler handler;
    std::optional<std::string> caFile;

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The host of the connection being set up (a redirect may lead to another).
    std::string connectionHost;

    Bytes body;
    std::size_t maximumBodyBytes = 0;
    // The answer's body outgrew maximumBodyBytes; the transfer stopped there.
    bool bodyTooLarge = false;
    std::optional<std::string> hmac;
    std::optional<std::string> keyId;

    std::vector<curl_socket_t> sockets;
    std::chrono::steady_clock::time_point lastActivity;
    std::uint64_t bytesReceived = 0;
    curl_off_t bytesSent = 0;
    bool timedOut = false;

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int transferIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

std::string trimmed(const std::string& text) {
    const char* blank = " \t\r\n";
    auto first = text.find_first_not_of(blank);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// A header value that would end its line early or split it cannot be sent.
bool isSendableHeaderValue(const std::string& value) {
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

size_t receiveBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->lastActivity = std::chrono::steady_clock::now();
    if (size * count > transfer->maximumBodyBytes - transfer->body.size()) {
        // Returning less than was given ends the transfer; nothing more is kept.
        transfer->bodyTooLarge = true;
        Bytes().swap(transfer->body);
        return 0;
    }
    transfer->body.insert(transfer->body.end(), data, data + size * count);
    return size * count;
}

// Keeps the "hmac" and "KeyId" fields of the final answer, whatever the letter case of their names.
size_t receiveHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->lastActivity = std::chrono::steady_clock::now();
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer begins (after a redirect or an interim answer): forget the earlier one's fields.
        transfer->hmac.reset();
        transfer->keyId.reset();
        return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) return size * count;
    std::string name = trimmed(line.substr(0, colon));
    if (equalsIgnoringCase(name, "hmac")) {
        if (!transfer->hmac) transfer->hmac = trimmed(line.substr(colon + 1));
    } else if (equalsIgnoringCase(name, "KeyId")) {
        if (!transfer->keyId) transfer->keyId = trimmed(line.substr(colon + 1));
    }
    return size * count;
}

// The transfer's own sockets, noted as curl makes them and forgotten before it closes them.
int noteSocket(void* user, curl_socket_t socket, curlsocktype) {
    static_cast<Transfer*>(user)->sockets.push_back(socket);
    return CURL_SOCKOPT_OK;
}

int closeSocket(void* user, curl_socket_t socket) {
    auto& sockets = static_cast<Transfer*>(user)->sockets;
    sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
    return ::close(socket);
}

// Every byte the connections have received so far, as the kernel counts them: TLS handshake, status line,
// header fields and body alike, even a TLS record that has only partly arrived.
std::uint64_t bytesReceived(const Transfer& transfer) {
    std::uint64_t total = 0;
    for (curl_socket_t socket : transfer.sockets) {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0) total += info.tcpi_bytes_received;
    }
    return total;
}

// Ends the transfer once no bytes have moved for the request's time-out.
int watchProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* transfer = static_cast<Transfer*>(user);
    auto now = std::chrono::steady_clock::now();
    // Curl's own counts hold body bytes only; the kernel's count of received bytes covers everything else.
    const std::uint64_t received = bytesReceived(*transfer);
    if (received != transfer->bytesReceived || uploaded != transfer->bytesSent) {
        transfer->bytesReceived = received;
        transfer->bytesSent = uploaded;
        transfer->lastActivity = now;
        return 0;
    }
    std::chrono::duration<double> idle = now - transfer->lastActivity;
    if (idle.count() >= transfer->request.timeoutInterval) {
        transfer->timedOut = true;
        return 1;
    }
    return 0;
}

std::string hostOfAddress(const char* address) {
    std::string host;
    CURLU* url = curl_url();
    if (!url) return host;
    char* part = nullptr;
    if (address && curl_url_set(url, CURLUPART_URL, address, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(url);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

int verifyServer(X509_STORE_CTX* storeContext, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    NetworkHandler::AuthenticationChallenge challenge{NetworkHandler::authenticationMethodServerTrust,
                                                      transfer->connectionHost, storeContext};
    bool accepted = false;
    transfer->delegate->URLSession(
        transfer->easy, challenge,
        [&](NetworkHandler::AuthChallengeDisposition disposition, X509_STORE_CTX* credential) {
            accepted = disposition == NetworkHandler::AuthChallengeDisposition::UseCredential && credential;
        });
    if (!accepted && X509_STORE_CTX_get_error(storeContext) == X509_V_OK)
        X509_STORE_CTX_set_error(storeContext, X509_V_ERR_APPLICATION_VERIFICATION);
    return accepted ? 1 : 0;
}

// A server asking for a client certificate: the challenge is reported and gets the default handling,
// which sends none.
int answerClientCertificateRequest(SSL* ssl, X509**, EVP_PKEY**) {
    auto* transfer = static_cast<Transfer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), transferIndex()));
    if (!transfer) return 0;
    NetworkHandler::AuthenticationChallenge challenge{NetworkHandler::authenticationMethodClientCertificate,
                                                      transfer->connectionHost, nullptr};
    transfer->delegate->URLSession(transfer->easy, challenge, [](NetworkHandler::AuthChallengeDisposition,
                                                                 X509_STORE_CTX*) {});
    return 0;
}

// Called for every new TLS connection of the transfer, after curl has loaded the system trust store.
CURLcode prepareTls(CURL* easy, void* sslContext, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    if (transfer->caFile) {
        // Added to the system's certificate authorities, not in place of them.
        if (X509_STORE_load_file(SSL_CTX_get_cert_store(context), transfer->caFile->c_str()) != 1)
            return CURLE_SSL_CACERT_BADFILE;
    }
    char* address = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &address);
    transfer->connectionHost = hostOfAddress(address);
    SSL_CTX_set_ex_data(context, transferIndex(), transfer);
    SSL_CTX_set_cert_verify_callback(context, verifyServer, transfer);
    SSL_CTX_set_client_cert_cb(context, answerClientCertificateRequest);
    return CURLE_OK;
}

bool configure(Transfer& t) {
    CURL* e = t.easy;
    const auto& request = t.request;
    bool ok = true;
    auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };

    set(curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer));

    set(curl_easy_setopt(e, CURLOPT_POST, 1L));
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.body.data())));
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));

    bool hasAccept = false;
    for (const auto& [name, value] : request.headers) {
        hasAccept = hasAccept || equalsIgnoringCase(name, "Accept");
        // "Name;" is curl's form for a field with an empty value. A blank value goes the same way: curl
        // would drop "Name: " with nothing after it, and HTTP drops the blanks around a value anyway.
        std::string line = trimmed(value).empty() ? name + ";" : name + ": " + value;
        curl_slist* next = curl_slist_append(t.headers, line.c_str());
        if (!next) return false;
        t.headers = next;
    }
    // Only the fields the request names: no default "Accept", no "Expect: 100-continue".
    for (const char* suppressed : {hasAccept ? nullptr : "Accept:", "Expect:"}) {
        if (!suppressed) continue;
        curl_slist* next = curl_slist_append(t.headers, suppressed);
        if (!next) return false;
        t.headers = next;
    }
    set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers));

    // Redirects are followed over HTTPS only; 307 and 308 repeat the POST with its body, while 301, 302
    // and 303 turn into a GET, as user agents do.
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, 16L));
    set(curl_easy_setopt(e, CURLOPT_POSTREDIR, 0L));
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https"));

    // Nothing outlives the request: a fresh connection closed at the end, no TLS session or CA store cache.
    set(curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L));
    set(curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L));
    set(curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L));

    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
    // Without this hook the trust check cannot run as it must, so the request is not sent.
    set(curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, prepareTls));
    set(curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t));

    auto timeoutMs = static_cast<long>(request.timeoutInterval * 1000);
    set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs > 0 ? timeoutMs : 1L));
    set(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, watchProgress));
    set(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t));
    set(curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, noteSocket));
    set(curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, closeSocket));
    set(curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &t));

    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, receiveBody));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, receiveHeader));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
    return ok;
}

NetworkHandler::TransferOutcome perform(Transfer& t) {
    NetworkHandler::TransferOutcome outcome;
    t.easy = curl_easy_init();
    if (!t.easy || !configure(t)) {
        outcome.failed = true;
        outcome.errorDescription = "The request could not be set up.";
        return outcome;
    }
    t.lastActivity = std::chrono::steady_clock::now();
    CURLcode result = curl_easy_perform(t.easy);
    if (t.bodyTooLarge) {
        // The status and header fields have arrived; the body is dropped.
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &outcome.statusCode);
        outcome.body = Bytes();
        outcome.bodyTooLarge = true;
        return outcome;
    }
    if (result != CURLE_OK) {
        outcome.failed = true;
        outcome.timedOut = t.timedOut || result == CURLE_OPERATION_TIMEDOUT;
        if (outcome.timedOut)
            outcome.errorDescription = "The request timed out.";
        else
            outcome.errorDescription = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result);
        return outcome;
    }
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &outcome.statusCode);
    outcome.body = std::move(t.body);
    outcome.hmac = std::move(t.hmac);
    outcome.keyId = std::move(t.keyId);
    return outcome;
}

std::optional<Bytes> prettyJson(const nlohmann::ordered_json& object) {
    try {
        std::string text = object.dump(4);
        return Bytes(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        // The exception's kind and number only: its message may quote the offending text.
        std::string what = error.what();
        auto close = what.find(']');
        Logger::printLog(LogLevel::GatewayError,
            "Err construct JSON = " + (close == std::string::npos ? what : what.substr(0, close + 1)));
        return std::nullopt;
    }
}

// The QR and card messages: JSON both ways.
NetworkHandler::URLRequest messageRequest(const std::string& address, Bytes body) {
    NetworkHandler::URLRequest request;
    request.url = address;
    request.timeoutInterval = Settings::shared().requestTimeoutSeconds;
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    request.body = std::move(body);
    return request;
}

}  // namespace

NetworkHandler::NetworkHandler() { initialiseCurlOnce(); }

void NetworkHandler::getServiceListWithApiKey(const std::optional<std::string>& apiKey,
                                              const std::optional<std::string>& hmac,
                                              const std::optional<std::string>& txnReq, ServiceListHandler handler) {
    Logger::printLog(LogLevel::GatewayRequest, "[NetworkHandler] Get service List");
    const StageEntry stage = StageEntry::OpeningPayment;
    // A blank HMAC reaches the gateway as no value at all, as an empty one would.
    if (!txnReq || txnReq->empty() || !hmac || trimmed(*hmac).empty() || !isSendableHeaderValue(*hmac) ||
        (apiKey && !isSendableHeaderValue(*apiKey))) {
        handler(cannotBeMade(stage), nullptr);
        return;
    }
    auto address = httpsAddress(Settings::shared().gatewayServiceHost, "/GW2/TxnReqListener");
    if (!address) {
        handler(cannotBeMade(stage), nullptr);
        return;
    }
    URLRequest request;
    request.url = *address;
    request.timeoutInterval = Settings::shared().requestTimeoutSeconds;
    if (apiKey) request.headers.emplace_back("KeyId", *apiKey);
    request.headers.emplace_back("hmac", *hmac);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body.assign(txnReq->begin(), txnReq->end());
    Logger::printLog(LogLevel::General, "[NetworkHandler] >> URL : " + *address);

    postMessageWithUrlRequest(std::move(request), [handler = std::move(handler)](
                                                      std::shared_ptr<QUARNError> error, std::optional<Bytes> body,
                                                      std::optional<std::string>, std::optional<std::string>) {
        if (error) {
            handler(ErrorCodeHandler::updateStageCode(entryOf(stage), std::move(error)), nullptr);
            return;
        }
        MessageHandler::parseApiServiceResponse(body, [&](std::shared_ptr<QUARNError> parseError,
                                                          std::shared_ptr<ServiceResponse> answer) {
            handler(std::move(parseError), std::move(answer));
        });
    });
}

void NetworkHandler::makeQRPayment(const std::shared_ptr<PaymentQRRequest>& message, QRHandler handler) {
    Logger::printLog(LogLevel::GatewayRequest, "[NetworkHandler] Make QR Payment");
    const StageEntry stage = StageEntry::QrWallet;
    auto address = httpsAddress(Settings::shared().gatewayWebHost, "/GW2/getApsQrData");
    std::optional<Bytes> body;
    if (address && message) body = prettyJson(message->dictionary());
    if (!body) {
        handler(cannotBeMade(stage), std::nullopt);
        return;
    }
    postMessageWithUrlRequest(messageRequest(*address, std::move(*body)), [handler = std::move(handler)](
                                                      std::shared_ptr<QUARNError> error, std::optional<Bytes> answer,
                                                      std::optional<std::string>, std::optional<std::string>) {
        if (error) {
            handler(ErrorCodeHandler::updateStageCode(entryOf(stage), std::move(error)), std::nullopt);
            return;
        }
        MessageHandler::parseApiQRDataResponse(answer, [&](std::shared_ptr<QUARNError> parseError,
                                                           std::optional<std::string> qrData) {
            handler(std::move(parseError), std::move(qrData));
        });
    });
}

void NetworkHandler::make3DPayment(const std::shared_ptr<Payment3DRequest>& message, Payment3DHandler handler) {
    Logger::printLog(LogLevel::GatewayRequest, "[NetworkHandler] Make 3D Payment");
    const StageEntry stage = StageEntry::CardPayment;
    auto address = httpsAddress(Settings::shared().gatewayWebHost, "/GW2/credit/panSubmit");
    if (!address) {
        handler(cannotBeMade(stage), nullptr);
        return;
    }
    Logger::printLog(LogLevel::GatewayRequest, "[NetworkHandler] URL : " + *address);
    std::optional<Bytes> body;
    if (message) body = prettyJson(message->dictionary());
    if (!body) {
        handler(cannotBeMade(stage), nullptr);
        return;
    }
    postMessageWithUrlRequest(messageRequest(*address, std::move(*body)), [handler = std::move(handler)](
                                                      std::shared_ptr<QUARNError> error, std::optional<Bytes> answer,
                                                      std::optional<std::string> hmac, std::optional<std::string> keyId) {
        if (error) {
            handler(ErrorCodeHandler::updateStageCode(entryOf(stage), std::move(error)), nullptr);
            return;
        }
        MessageHandler::parse3DSResponse(answer, [&](std::shared_ptr<QUARNError> parseError,
                                                     std::shared_ptr<Payment3DResponse> parsed) {
            if (!parsed) {
                handler(std::move(parseError), nullptr);
                return;
            }
            auto response = std::make_shared<Payment3DResponse>(parsed->acs(), parsed->data(), hmac, keyId);
            Logger::printLog(LogLevel::General, "[NetworkHandler] Payment Response : " + describe(response.get()));
            handler(nullptr, std::move(response));
        });
    });
}

void NetworkHandler::postMessageWithUrlRequest(URLRequest request, TransportHandler handler) {
    auto transfer = std::make_unique<Transfer>();
    transfer->delegate = shared_from_this();
    transfer->queue = platform::SerialQueue::create("obrix.request");
    transfer->request = std::move(request);
    transfer->handler = std::move(handler);
    transfer->caFile = Settings::shared().caFile;
    transfer->maximumBodyBytes = Settings::shared().maximumAnswerBytes;
    auto queue = transfer->queue;
    queue->async([transfer = std::shared_ptr<Transfer>(std::move(transfer))]() mutable {
        TransferOutcome outcome = perform(*transfer);
        TransportHandler handler = std::move(transfer->handler);
        // The transfer's handle, connection and worker reference go before anything is reported.
        transfer.reset();
        completeTransfer(outcome, handler);
    });
}

void NetworkHandler::completeTransfer(const TransferOutcome& outcome, const TransportHandler& handler) {
    auto fail = [&](ActionEntry action, ErrorEntry error) {
        handler(tableError(action, error), std::nullopt, std::nullopt, std::nullopt);
    };
    if (outcome.failed) {
        Logger::printLog(LogLevel::GatewayError, "Error : " + outcome.errorDescription);
        fail(ActionEntry::One, outcome.timedOut ? ErrorEntry::TimedOut : ErrorEntry::TransportFailed);
        return;
    }
    if (!outcome.body) {
        fail(ActionEntry::Two, ErrorEntry::AnswerUnreadable);
        return;
    }
    Logger::printLog(LogLevel::General, "Status Code: " + std::to_string(outcome.statusCode));
    if (outcome.statusCode == 500 || outcome.statusCode == 403) {
        fail(ActionEntry::One, ErrorEntry::GatewayRefused);
        return;
    }
    if (outcome.statusCode == 200) {
        handler(nullptr, outcome.body, outcome.hmac, outcome.keyId);
        return;
    }
    fail(ActionEntry::One, ErrorEntry::TransportFailed);
}

void NetworkHandler::URLSession(CURL*, const AuthenticationChallenge& challenge,
                                const ChallengeCompletion& completionHandler) {
    Logger::printLog(LogLevel::General, "auth method : " + challenge.authenticationMethod);
    if (challenge.authenticationMethod != authenticationMethodServerTrust) {
        completionHandler(AuthChallengeDisposition::PerformDefaultHandling, nullptr);
        return;
    }
    setTrust(false);
    X509_STORE_CTX* serverTrust = challenge.serverTrust;
    if (!serverTrust || !X509_STORE_CTX_get0_cert(serverTrust)) {
        completionHandler(AuthChallengeDisposition::RejectProtectionSpace, nullptr);
        return;
    }
    // The chain must lead to a trusted root, every certificate must be valid now, and the leaf must be
    // issued for the host the connection was made to (a name, or an address).
    bool trusted = false;
    X509_VERIFY_PARAM* policy = X509_STORE_CTX_get0_param(serverTrust);
    bool hostSet = !challenge.host.empty() && policy &&
                   (X509_VERIFY_PARAM_set1_ip_asc(policy, challenge.host.c_str()) == 1 ||
                    X509_VERIFY_PARAM_set1_host(policy, challenge.host.c_str(), challenge.host.size()) == 1);
    if (hostSet) {
        X509_VERIFY_PARAM_set_purpose(policy, X509_PURPOSE_SSL_SERVER);
        trusted = X509_verify_cert(serverTrust) == 1;
    }
    auto* chain = X509_STORE_CTX_get0_untrusted(serverTrust);
    long certificates = chain ? sk_X509_num(chain) : 1;
    Logger::printLog(LogLevel::General, "challenge.protectionSpace.host = " + challenge.host);
    Logger::printLog(LogLevel::General, "CERT COUNT " + std::to_string(certificates));
    if (trusted) {
        setTrust(true);
        completionHandler(AuthChallengeDisposition::UseCredential, serverTrust);
    } else {
        completionHandler(AuthChallengeDisposition::RejectProtectionSpace, nullptr);
    }
}

}  // namespace obrix
