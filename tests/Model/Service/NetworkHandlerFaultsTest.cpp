// The gateway client against gateways that misbehave: every request still ends with exactly one outcome.
#include "Model/Service/NetworkHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>
#include <variant>

#include "support/GatewayClientSuite.h"
#include "support/RawServer.h"
#include "support/TestTime.h"

namespace obrix::test {
namespace {

using namespace std::chrono_literals;

class NetworkHandlerFaultsTest : public GatewayClientSuite {
protected:
    // The first outcome within the bound, and then (after settling) no second one.
    static std::optional<Answer> onlyOutcome(const Sent& sent, std::chrono::milliseconds settle = 200ms) {
        if (!sent.answers->waitFor(1, 30s)) {
            ADD_FAILURE() << "no outcome";
            return std::nullopt;
        }
        std::this_thread::sleep_for(scaled(settle));  // a quiet period: a second outcome would come in it
        EXPECT_EQ(sent.answers->count(), 1u) << "more than one outcome";
        EXPECT_FALSE(sent.answers->anyOnMainThread());
        return sent.answers->first();
    }

    RawServer::Options tlsAnswer(std::string answer, std::chrono::milliseconds gap) const {
        RawServer::Options options;
        options.answer = std::move(answer);
        options.gap = gap;
        options.certificateFile = gateway().stateDir() + "/server.pem";
        options.keyFile = gateway().stateDir() + "/server-key.pem";
        return options;
    }

    static void pointAt(const RawServer& server) {
        Settings::shared().gatewayServiceHost = server.host();
        Settings::shared().gatewayWebHost = server.host();
    }
};

// The unreadable answer of each request.
Codes unreadable(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::serviceList: return {"2100-69005", "1"};
        case Endpoint::qr: return {"2500-69005", "2"};
        case Endpoint::card: return {"2300-69005", "2"};
    }
    return {};
}

TEST_F(NetworkHandlerFaultsTest, AServerThatAcceptsAndNeverAnswersTimesOut) {
    RawServer::Options options;
    options.silent = true;
    RawServer server(options);
    pointAt(server);
    Settings::shared().requestTimeoutSeconds = 1;
    for (Endpoint endpoint : kEndpoints) {
        SCOPED_TRACE(nameOf(endpoint));
        auto outcome = onlyOutcome(sendWithoutTransaction(endpoint));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(describe(outcome->error), describe(codes(endpoint, "1", "9002")));
    }
    EXPECT_EQ(server.connections(), 3);
}

TEST_F(NetworkHandlerFaultsTest, AnswersTheGatewayCannotFinishOrThatCannotBeReadFailEachRequestOnce) {
    struct Row {
        const char* what;
        const char* scenario;
        std::function<Codes(Endpoint)> expected;
    };
    const Row rows[] = {
        {"the connection closes in the middle of the body", "close-mid-body",
         [](Endpoint endpoint) { return codes(endpoint, "1", "9003"); }},
        {"an answer of 50 MiB, over the answer bound", "large-body", unreadable},
        {"texts of invalid UTF-8", "invalid-utf8", unreadable},
        {"JSON nested 100,000 deep", "deep-json", unreadable},
    };
    for (const auto& row : rows) {
        for (Endpoint endpoint : kEndpoints) {
            SCOPED_TRACE(std::string(nameOf(endpoint)) + ": " + row.what);
            auto outcome = onlyOutcome(sendTo(endpoint, row.scenario));
            ASSERT_TRUE(outcome);
            EXPECT_EQ(describe(outcome->error), describe(row.expected(endpoint)));
        }
    }
}

TEST_F(NetworkHandlerFaultsTest, AnAnswerOfExactlyTheBoundIsReadAndOneByteMoreIsNot) {
    struct Row { const char* what; std::size_t bound; Codes expected; };
    const Row rows[] = {
        {"an answer as large as the bound", 4096, {"2500-69061", "1"}},  // read: it holds no qrData
        {"an answer one byte over the bound", 4095, unreadable(Endpoint::qr)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Settings::shared().maximumAnswerBytes = row.bound;
        auto outcome = onlyOutcome(sendTo(Endpoint::qr, "pad-4096"));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(describe(outcome->error), describe(row.expected));
    }
}

TEST_F(NetworkHandlerFaultsTest, EveryByteOfATrickledAnswerCountsAsActivity) {
    struct Row {
        const char* what;
        std::chrono::milliseconds gap;
        double timeoutSeconds;
        std::optional<Codes> error;
        bool recordBytes = false;
    };
    // Status line, header fields and body all keep the request alive, a byte at a time; the whole answer
    // takes several times the time-out. The time-out that must not fire widens with the build and machine
    // (a slow handshake); one that must fire needs no room, as a slower machine only makes its gap longer.
    const Row rows[] = {
        {"each byte well within the time-out", 100ms, scaledSeconds(1.5), std::nullopt},
        {"each byte of one TLS record well within the time-out", 100ms, scaledSeconds(1.5), std::nullopt, true},
        {"a gap longer than the time-out", 1500ms, 0.5, codes(Endpoint::card, "1", "9002")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto options = tlsAnswer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{}", row.gap);
        options.trickleRecordBytes = row.recordBytes;
        RawServer server(options);
        pointAt(server);
        Settings::shared().requestTimeoutSeconds = row.timeoutSeconds;
        auto outcome = onlyOutcome(sendCard(cardRequestFor(nullptr)));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(describe(outcome->error), describe(row.error));
        if (row.error) continue;
        ASSERT_TRUE(outcome->card);
        EXPECT_FALSE(outcome->card->acs());
        EXPECT_EQ(std::get<Bytes>(outcome->card->data()), (Bytes{'{', '}'}));
    }
}

TEST_F(NetworkHandlerFaultsTest, ABlankKeyIdentifierIsSentAsAFieldWithoutValue) {
    const std::string txnReq = transactionRequest();
    const std::string hmac = SandboxGateway::hmacFor(txnReq, SandboxGateway::merchant().secret);
    for (const char* keyId : {"", "   ", "\t"}) {
        SCOPED_TRACE(std::string("KeyId \"") + keyId + "\"");
        RawServer server(tlsAnswer("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", 0ms));
        pointAt(server);
        auto outcome = onlyOutcome(sendServiceList(keyId, hmac, txnReq));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(describe(outcome->error), describe(Codes{"2100-69022", "1"}));
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        // HTTP keeps no blanks around a value: the field is there, empty.
        EXPECT_NE(requests[0].find("\r\nKeyId:\r\n"), std::string::npos) << requests[0].substr(0, 300);
        EXPECT_NE(requests[0].find("\r\nhmac: " + hmac + "\r\n"), std::string::npos);
    }
}

TEST_F(NetworkHandlerFaultsTest, TwoHundredPaymentsInARowEachEndOnce) {
    // A gateway of its own with small transaction keys: each payment makes a new one.
    SandboxGateway quick({"--key-bits", "1024"});
    quick.applyTo(Settings::shared());
    std::vector<Sent> sent;
    for (int payment = 0; payment < 200; ++payment) {
        SCOPED_TRACE("payment " + std::to_string(payment));
        sent.push_back(sendServiceList(SandboxGateway::merchant()));
        auto list = onlyOutcome(sent.back(), 0ms);
        ASSERT_TRUE(list && list->service);
        sent.push_back(sendCard(cardRequestFor(list->service)));
        auto card = onlyOutcome(sent.back(), 0ms);
        ASSERT_TRUE(card && card->card) << describe(card ? card->error : std::nullopt);
    }
    std::this_thread::sleep_for(scaled(200ms));  // a quiet period: no request answers twice
    for (const auto& request : sent) EXPECT_EQ(request.answers->count(), 1u);
}

}  // namespace
}  // namespace obrix::test
