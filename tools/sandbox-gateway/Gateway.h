#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "Crypto.h"
#include "KeyPool.h"
#include "Merchants.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace sandbox {

// One payment opened by a service-list request.
struct Transaction {
    std::string txnRand;
    std::string quarnTxnRef;
    Merchant merchant;
    nlohmann::json merchantTxnRef;  // as the merchant sent it, null when absent
    nlohmann::json amount;
    Pkey key;  // the transaction's own RSA key; its public half went out with the service list
    std::string qrData;  // guarded by the gateway's lock once the transaction is stored
    // Guarded by the gateway's lock.
    std::string state = "open";  // open, authentication-pending, approved, declined
    std::string pareq;
    bool payerAuthenticated = false;  // the issuer's password was right
    std::string debitAccount;  // the bank test account the payer chose on the direct-debit pages
};

// The endpoints and their state. Every handler may run on any of the server's worker threads.
class Gateway {
public:
    // selfAddress: "host:port" the gateway listens on, for the absolute addresses in its answers.
    // keyBits: the size of each transaction's RSA key.
    Gateway(std::string selfAddress, unsigned keyBits = 2048);

    void install(httplib::Server& server);

    // Ends every pending delay, so that the server can stop at once.
    void shutdown();

private:
    void serviceList(const httplib::Request& req, httplib::Response& res);
    void qrData(const httplib::Request& req, httplib::Response& res);
    void panSubmit(const httplib::Request& req, httplib::Response& res);
    void walletInquiry(const httplib::Request& req, httplib::Response& res);
    void inspection(httplib::Response& res);
    // The 3-D Secure pages: the gateway's redirect page, the simulated issuer's password page, the return.
    void acsRedirect(const httplib::Request& req, httplib::Response& res);
    void issuerPage(const httplib::Request& req, httplib::Response& res);
    void acsTerm(const httplib::Request& req, httplib::Response& res);
    void reset(httplib::Response& res);
    // The direct-debit pages: the start page and the bank's pages it leads to, ending on the gateway's last page.
    void installDirectDebitPages(httplib::Server& server);
    void debitInit(const httplib::Request& req, httplib::Response& res);
    void debitBankFrame(const httplib::Request& req, httplib::Response& res);
    void debitLogin(const httplib::Request& req, httplib::Response& res);
    void debitAuthorize(const httplib::Request& req, httplib::Response& res);
    void debitConfirm(const httplib::Request& req, httplib::Response& res);

    // Stores what arrived at the endpoint and returns the record's sequence number.
    std::uint64_t record(Endpoint endpoint, const httplib::Request& req);
    // Adds a member to the record, unless a newer request to the endpoint replaced it.
    void annotate(Endpoint endpoint, std::uint64_t sequence, const std::string& key, nlohmann::json value);

    // Answers a scenario that replaces the whole answer (status, body, delay, redirect); false to go on.
    bool applyCommonScenario(const Scenario& scenario, const httplib::Request& req, httplib::Response& res);
    // Waits the given seconds or until shutdown; false on shutdown.
    bool pause(int seconds);

    std::shared_ptr<Transaction> findTransaction(const std::string& txnRand);
    // The transaction named by the object's "txnRand"; otherwise answers 400 (no object) or 404 (unknown).
    std::shared_ptr<Transaction> transactionNamedIn(const nlohmann::json& holder, httplib::Response& res);
    // A transaction may be submitted again while another submission runs; its state changes under the lock.
    void setState(Transaction& txn, const std::string& state, const std::string& pareq);
    std::string absoluteAddress(const httplib::Request& req, const std::string& path) const;

    const std::string selfAddress_;
    KeyPool keys_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<std::string, std::shared_ptr<Transaction>> transactions_;
    std::deque<std::string> transactionOrder_;
    std::uint64_t nextSequence_ = 1;
    std::uint64_t nextReference_ = 1;
    struct Record {
        std::uint64_t sequence = 0;
        std::uint64_t count = 0;
        nlohmann::json data;
    };
    std::map<Endpoint, Record> records_;
};

}  // namespace sandbox
