/*
 * Shows that a LeakAvoider placed between a content controller and a message handler forwards
 * messages without keeping the handler alive. The controller holds the proxy, the proxy refers
 * weakly to the receiver, and the test drops its own reference to see the receiver die.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Web/ScriptMessage.h"
#include "Platform/Web/UserContentController.h"
#include "Util/LeakAvoider.h"

namespace obrix {
namespace {

class Receiver : public platform::ScriptMessageHandler {
public:
    int received = 0;
    std::shared_ptr<platform::ScriptMessage> last;
    void userContentController(const std::shared_ptr<platform::UserContentController>&,
                               const std::shared_ptr<platform::ScriptMessage>& message) override {
        ++received;
        last = message;
    }
};

TEST(LeakAvoiderTest, HandsMessagesOnWhileThePageLivesAndHoldsItWeakly) {
    auto controller = std::make_shared<platform::UserContentController>();
    auto receiver = std::make_shared<Receiver>();
    // Watches the receiver's lifetime without extending it, so expiry below proves that no owner
    // is left.
    std::weak_ptr<Receiver> weak = receiver;
    auto proxy = std::make_shared<LeakAvoider>(receiver);
    ASSERT_TRUE(controller->addScriptMessageHandler(proxy, "onReceivedData"));
    auto message = std::make_shared<platform::ScriptMessage>("onReceivedData", nlohmann::ordered_json::object(),
                                                             std::weak_ptr<platform::WebView>());
    controller->deliver(message);
    EXPECT_EQ(receiver->received, 1);
    EXPECT_EQ(receiver->last, message);

    // Drops the test's only strong reference while controller and proxy both live on; a strong
    // reference in either would keep the receiver.
    receiver.reset();
    EXPECT_TRUE(weak.expired()) << "the content controller kept the page through its proxy";
    EXPECT_FALSE(proxy->scriptDelegate());
    controller->deliver(message);  // nothing to hand it to
}

}  // namespace
}  // namespace obrix
