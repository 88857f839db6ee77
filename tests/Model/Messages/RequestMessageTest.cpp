/*
 * Checks the JSON objects that the request messages build through dictionary(): which keys appear,
 * in what order and with what values. The tests construct a message from optional arguments, call
 * dictionary() and compare the keys, so a missing value must drop its key rather than write null.
 * A nested msg is followed through a second message to show that it is held as a copy and falls
 * back to an empty object.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "Model/Messages/Request/ACSRequest.h"
#include "Model/Messages/Request/Payment3DRequest.h"
#include "Model/Messages/Request/PaymentQRRequest.h"
#include "Model/Messages/Request/RequestQRInfo.h"

namespace obrix {
namespace {

using json = nlohmann::ordered_json;

// The ordered JSON type iterates in insertion order, so comparing this list checks the order of
// the keys as well as their presence.
std::vector<std::string> keys(const json& object) {
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it) names.push_back(it.key());
    return names;
}

Payment3DRequest card(std::optional<json> ref, std::optional<std::string> mid) {
    return Payment3DRequest("rand", "", "04", "2031", "", "RSAab", std::move(ref), std::move(mid), "CC", "info",
                            std::nullopt);
}

TEST(Payment3DRequest, AnAbsentValueLeavesOutOnlyItsOwnKey) {
    struct Row { const char* what; Payment3DRequest request; std::vector<std::string> keys; };
    const std::vector<std::string> ten = {"txnRand", "name", "expiryMonth", "expiryYear", "consumerEmail",
                                          "enc", "merchantTxnRef", "quarnMid", "paymentMode", "clientInfo"};
    // The key must be one of the ten: find would otherwise return end(), and erasing that is
    // undefined.
    auto without = [&](const std::string& key) {
        auto names = ten;
        names.erase(std::find(names.begin(), names.end(), key));
        return names;
    };
    Row rows[] = {
        {"all but apcData", card(json("M-1"), "mid"), ten},
        {"no merchant reference", card(std::nullopt, "mid"), without("merchantTxnRef")},
        {"no merchant identifier", card(json("M-1"), std::nullopt), without("quarnMid")},
        {"no random value first",
         Payment3DRequest(std::nullopt, "", "04", "2031", "", "RSAab", json("M"), "mid", "CC", "i", std::nullopt),
         without("txnRand")},
        {"apcData given",
         Payment3DRequest("rand", "", "04", "2031", "", "RSAab", json("M"), "mid", "CC", "i", "apc"),
         [&] { auto names = ten; names.push_back("apcData"); return names; }()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto object = row.request.dictionary();
        EXPECT_EQ(keys(object), row.keys);
        // An expected key that was written with null would still pass the comparison of keys, so
        // the values are checked too.
        for (const auto& [key, value] : object.items()) EXPECT_FALSE(value.is_null()) << key;
    }
}

TEST(Payment3DRequest, WritesValuesUnchanged) {
    auto object = card(json{{"nested", 1}}, "mid").dictionary();
    EXPECT_EQ(object["name"], "");
    EXPECT_EQ(object["consumerEmail"], "");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(object["merchantTxnRef"], (json{{"nested", 1}}));
    EXPECT_FALSE(object.contains("apcData"));
}

TEST(PaymentQRRequest, KeepsItsOwnCopyOfMsg) {
    RequestQRInfo info("rand", "ref", std::nullopt, "I", "QR");
    EXPECT_EQ(keys(info.dictionary()),
              (std::vector<std::string>{"txnRand", "quarnTxnRef", "quarnMidIndicator", "paymentMode"}));
    RequestQRInfo noRand(std::nullopt, "ref", "mid", "I", "QR");
    EXPECT_EQ(keys(noRand.dictionary()),
              (std::vector<std::string>{"quarnTxnRef", "quarnMid", "quarnMidIndicator", "paymentMode"}));
    RequestQRInfo none(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(none.dictionary().empty());

    json msg = info.dictionary();
    PaymentQRRequest request("1", msg, "info");
    // Changed after construction, so a request that merely referred to the caller's object would
    // show "changed" below.
    msg["txnRand"] = "changed";
    auto object = request.dictionary();
    EXPECT_EQ(keys(object), (std::vector<std::string>{"ss", "msg", "clientInfo"}));
    EXPECT_EQ(object["msg"]["txnRand"], "rand");

    // An empty msg and an absent one end alike, as {}: unlike the card message's optional keys,
    // msg stays in place.
    PaymentQRRequest empty("1", none.dictionary(), "info");
    EXPECT_EQ(empty.dictionary()["msg"], json::object());
    PaymentQRRequest absent("1", std::nullopt, "info");
    EXPECT_EQ(absent.dictionary()["msg"], json::object());
}

TEST(ACSRequest, YieldsItsThreeFields) {
    ACSRequest request("p", "https://term", "m");
    EXPECT_EQ(request.dictionary(), (json{{"PaReq", "p"}, {"TermUrl", "https://term"}, {"MD", "m"}}));
}

}  // namespace
}  // namespace obrix
