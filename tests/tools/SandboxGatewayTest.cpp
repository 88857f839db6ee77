#include <gtest/gtest.h>

#include <curl/curl.h>

#include "support/SandboxGateway.h"

namespace obrix::test {
namespace {

const std::string kTxnReq = R"({"msg":{"merchantTxnRef":"ORDER-1","amount":"12.50","currency":"SGD"}})";

TEST(SandboxGatewayTest, ServesTheServiceListOfASignedRequest) {
    SandboxGateway gateway;
    const auto reply = gateway.requestServiceList(SandboxGateway::merchant(), kTxnReq);
    ASSERT_EQ(reply.curlCode, CURLE_OK) << reply.curlError;
    ASSERT_EQ(reply.status, 200);
    const auto msg = reply.json()["msg"];
    for (const char* member : {"txnRand", "quarnTxnRef", "rsaModulus", "rsaExponent"})
        EXPECT_TRUE(msg.contains(member) && msg[member].is_string()) << member;
    EXPECT_EQ(msg["rsaModulus"].get<std::string>().size(), 512u);
    ASSERT_TRUE(msg["paymtSvcInfoList"].is_array());
    EXPECT_EQ(msg["paymtSvcInfoList"].size(), 4u);
}

}  // namespace
}  // namespace obrix::test
