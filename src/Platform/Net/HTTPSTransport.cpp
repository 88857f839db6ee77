#include "Platform/Net/HTTPSTransport.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <strings.h>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "Platform/Dispatch/SerialQueue.h"
#include "Platform/Net/TrustStore.h"

namespace obrix::platform {

const std::string URLAuthenticationMethodServerTrust = "URLAuthenticationMethodServerTrust";
const std::string URLAuthenticationMethodClientCertificate = "URLAuthenticationMethodClientCertificate";

namespace {

// One request from sending to completion; owned by its worker.
struct Transfer {
    std::shared_ptr<URLSessionDelegate> delegate;
    std::shared_ptr<SerialQueue> queue;
    HTTPRequest request;
    HTTPTransferOptions options;
    HTTPSTransport::Completion completion;

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The host of the connection being set up (a redirect may lead to another), and the certificate
    // authorities its server is checked against.
    std::string connectionHost;
    std::shared_ptr<X509_STORE> trust;

    std::vector<std::uint8_t> body;
    // The answer's body outgrew options.maximumBodyBytes; the transfer stopped there.
    bool bodyTooLarge = false;
    std::vector<std::optional<std::string>> keptFields;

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

int transferIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

size_t receiveBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->lastActivity = std::chrono::steady_clock::now();
    if (size * count > transfer->options.maximumBodyBytes - transfer->body.size()) {
        // Returning less than was given ends the transfer; nothing more is kept.
        transfer->bodyTooLarge = true;
        std::vector<std::uint8_t>().swap(transfer->body);
        return 0;
    }
    transfer->body.insert(transfer->body.end(), data, data + size * count);
    return size * count;
}

// Keeps the first field of each kept name in the final answer, whatever the letter case of its name.
size_t receiveHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->lastActivity = std::chrono::steady_clock::now();
    std::string line(data, size * count);
    auto& kept = transfer->keptFields;
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer begins (after a redirect or an interim answer): forget the earlier one's fields.
        kept.assign(transfer->options.keptFields.size(), std::nullopt);
        return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) return size * count;
    std::string name = HTTPSTransport::trimmedFieldValue(line.substr(0, colon));
    const auto& names = transfer->options.keptFields;
    for (std::size_t i = 0; i < names.size() && i < kept.size(); ++i) {
        if (!kept[i] && equalsIgnoringCase(name, names[i]))
            kept[i] = HTTPSTransport::trimmedFieldValue(line.substr(colon + 1));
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

// The presented chain set up against the shared trust store, with everything else the connection's own
// verification was given (its checks, purpose and the connection it belongs to).
X509_STORE_CTX* chainAgainst(X509_STORE* trust, X509_STORE_CTX* presented) {
    X509_STORE_CTX* chain = X509_STORE_CTX_new();
    if (!chain) return nullptr;
    const int connectionIndex = SSL_get_ex_data_X509_STORE_CTX_idx();
    if (X509_STORE_CTX_init(chain, trust, X509_STORE_CTX_get0_cert(presented),
                            X509_STORE_CTX_get0_untrusted(presented)) != 1 ||
        X509_VERIFY_PARAM_set1(X509_STORE_CTX_get0_param(chain), X509_STORE_CTX_get0_param(presented)) != 1 ||
        X509_STORE_CTX_set_ex_data(chain, connectionIndex, X509_STORE_CTX_get_ex_data(presented, connectionIndex)) != 1) {
        X509_STORE_CTX_free(chain);
        return nullptr;
    }
    return chain;
}

// The outcome of the evaluation goes back to the connection: its error and, when accepted, the chain built.
void reportTo(X509_STORE_CTX* presented, X509_STORE_CTX* chain, bool accepted) {
    int error = chain ? X509_STORE_CTX_get_error(chain) : X509_V_OK;
    if (!accepted && error != X509_V_OK) {
        X509_STORE_CTX_set_error_depth(presented, X509_STORE_CTX_get_error_depth(chain));
        X509_STORE_CTX_set_current_cert(presented, X509_STORE_CTX_get_current_cert(chain));
    }
    if (!accepted) X509_STORE_CTX_set_error(presented, error != X509_V_OK ? error : X509_V_ERR_APPLICATION_VERIFICATION);
    if (accepted && chain) X509_STORE_CTX_set0_verified_chain(presented, X509_STORE_CTX_get1_chain(chain));
}

int verifyServer(X509_STORE_CTX* presented, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    X509_STORE_CTX* chain = chainAgainst(transfer->trust.get(), presented);
    URLAuthenticationChallenge challenge{URLAuthenticationMethodServerTrust, transfer->connectionHost, chain};
    bool accepted = false;
    transfer->delegate->URLSession(transfer->easy, challenge,
                                   [&](URLSessionAuthChallengeDisposition disposition, X509_STORE_CTX* credential) {
                                       accepted = disposition == URLSessionAuthChallengeDisposition::UseCredential &&
                                                  credential;
                                   });
    reportTo(presented, chain, accepted);
    if (chain) X509_STORE_CTX_free(chain);
    return accepted ? 1 : 0;
}

// A server asking for a client certificate: the challenge is reported and gets the default handling,
// which sends none.
int answerClientCertificateRequest(SSL* ssl, X509**, EVP_PKEY**) {
    auto* transfer = static_cast<Transfer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), transferIndex()));
    if (!transfer) return 0;
    URLAuthenticationChallenge challenge{URLAuthenticationMethodClientCertificate, transfer->connectionHost, nullptr};
    transfer->delegate->URLSession(transfer->easy, challenge, [](URLSessionAuthChallengeDisposition, X509_STORE_CTX*) {});
    return 0;
}

// Called for every new TLS connection of the transfer. Curl is given no certificate authorities of its own:
// the server is checked against the shared trust store alone.
CURLcode prepareTls(CURL* easy, void* sslContext, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    transfer->trust = TrustStore::shared(transfer->options.caFile);
    if (!transfer->trust) return CURLE_SSL_CACERT_BADFILE;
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
        std::string line = HTTPSTransport::trimmedFieldValue(value).empty() ? name + ";" : name + ": " + value;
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

    // Nothing outlives the request: a fresh connection closed at the end, no TLS session cache.
    set(curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L));
    set(curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L));
    set(curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L));

    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
    // The trust store is read once per process (TrustStore), not by curl for every connection.
    set(curl_easy_setopt(e, CURLOPT_CAINFO, nullptr));
    set(curl_easy_setopt(e, CURLOPT_CAPATH, nullptr));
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

HTTPResponse perform(Transfer& t) {
    HTTPResponse response;
    t.keptFields.assign(t.options.keptFields.size(), std::nullopt);
    response.keptFields = t.keptFields;
    t.easy = curl_easy_init();
    if (!t.easy || !configure(t)) {
        response.failed = true;
        response.errorDescription = "The request could not be set up.";
        return response;
    }
    t.lastActivity = std::chrono::steady_clock::now();
    CURLcode result = curl_easy_perform(t.easy);
    if (t.bodyTooLarge) {
        // The status and header fields have arrived; the body is dropped.
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
        response.body = std::vector<std::uint8_t>();
        response.bodyTooLarge = true;
        return response;
    }
    if (result != CURLE_OK) {
        response.failed = true;
        response.timedOut = t.timedOut || result == CURLE_OPERATION_TIMEDOUT;
        if (response.timedOut)
            response.errorDescription = "The request timed out.";
        else
            response.errorDescription = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result);
        return response;
    }
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
    response.body = std::move(t.body);
    response.keptFields = std::move(t.keptFields);
    return response;
}

}  // namespace

void HTTPSTransport::send(HTTPRequest request, HTTPTransferOptions options, std::shared_ptr<URLSessionDelegate> delegate,
                          Completion completion) {
    initialise();
    auto transfer = std::make_shared<Transfer>();
    transfer->delegate = std::move(delegate);
    transfer->queue = SerialQueue::create("obrix.request");
    transfer->request = std::move(request);
    transfer->options = std::move(options);
    transfer->completion = std::move(completion);
    auto queue = transfer->queue;
    queue->async([transfer = std::move(transfer)]() mutable {
        HTTPResponse response = perform(*transfer);
        Completion completion = std::move(transfer->completion);
        // The transfer's handle, connection, delegate and worker reference go before anything is reported.
        transfer.reset();
        completion(std::move(response));
    });
}

void HTTPSTransport::initialise() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string HTTPSTransport::trimmedFieldValue(const std::string& value) {
    const char* blank = " \t\r\n";
    auto first = value.find_first_not_of(blank);
    if (first == std::string::npos) return {};
    return value.substr(first, value.find_last_not_of(blank) - first + 1);
}

bool HTTPSTransport::isSendableFieldValue(const std::string& value) {
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace obrix::platform
