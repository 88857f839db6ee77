/*
 * Checks, with no engine or network, how MainFrameLoad remembers who asked for the current main
 * frame load and by which method, and what it says can be repeated after a certificate decision.
 * Each row plays a course of steps on a new object, compares the origin and method, then begins a
 * retry and follows it to its start. The calls come in the order of a real load: a caller's
 * request or a page's own, the decision, then the start.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Web/MainFrameLoad.h"

namespace obrix::platform {
namespace {

std::shared_ptr<URLRequest> request(const std::string& method) {
    auto made = std::make_shared<URLRequest>(URL::URLWithString("https://127.0.0.1/page"));
    made->setHTTPMethod(method);
    return made;
}

// What the certificate retry makes again after each course of loads, and that its own decision and start
// change nothing the first try named.
TEST(MainFrameLoadTest, TheCertificateRetryMakesTheNamedLoadAgainOrNone) {
    using Step = std::function<void(MainFrameLoad&)>;
    const Step callerGET = [](MainFrameLoad& load) { load.callerLoads(request("GET")); };
    const Step callerPOST = [](MainFrameLoad& load) { load.callerLoads(request("POST")); };
    const Step html = [](MainFrameLoad& load) { load.htmlLoads(); };
    // The method may be null, which is expected to count as GET.
    const auto decided = [](const char* method) { return Step([method](MainFrameLoad& load) { load.decided(method); }); };
    // A whole retry from begin to start. It decides "POST" on purpose: in the last row the load
    // remembered is a GET, and the retry must leave it so, until the next decision makes it the
    // page's.
    const Step retried = [](MainFrameLoad& load) {
        load.beginRetry();
        load.decided("POST");
        EXPECT_TRUE(load.started());
    };
    // The repeat is what beginRetry() must return; origin and method must hold both before the
    // retry and during it.
    struct Row {
        const char* what;
        std::vector<Step> steps;
        LoadRepeat repeat;
        LoadOrigin origin;
        std::string method;
    } rows[] = {
        {"the caller's GET", {callerGET, decided("GET")}, LoadRepeat::callerRequest, LoadOrigin::caller, "GET"},
        {"the caller's POST", {callerPOST, decided("POST")}, LoadRepeat::callerRequest, LoadOrigin::caller, "POST"},
        {"a page's GET after it", {callerPOST, decided("POST"), decided("GET")}, LoadRepeat::pageGET, LoadOrigin::page, "GET"},
        {"a page's POST", {callerGET, decided("GET"), decided("POST")}, LoadRepeat::impossible, LoadOrigin::page, "POST"},
        {"a method the engine gives none", {decided(nullptr)}, LoadRepeat::pageGET, LoadOrigin::page, "GET"},
        {"the caller's POST once an HTML string loaded", {callerPOST, decided("POST"), html}, LoadRepeat::impossible,
         LoadOrigin::caller, "POST"},
        {"the page's load after a retried one of the caller's", {callerGET, decided("GET"), retried, decided("GET")},
         LoadRepeat::pageGET, LoadOrigin::page, "GET"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MainFrameLoad load;
        for (const auto& step : row.steps) step(load);
        EXPECT_EQ(load.origin(), row.origin);
        EXPECT_EQ(load.method(), row.method);
        EXPECT_FALSE(load.isCertificateRetry());
        // This call changes the state, so the origin, method and retry flag are read before it.
        EXPECT_EQ(load.beginRetry(), row.repeat);
        // Nothing can be repeated, so no retry is under way and a start has none to end.
        if (row.repeat == LoadRepeat::impossible) {
            EXPECT_FALSE(load.isCertificateRetry());
            EXPECT_FALSE(load.started());
            continue;
        }
        EXPECT_TRUE(load.isCertificateRetry());
        // The retry's own decision names nothing new; its start ends it, once.
        load.decided("PUT");
        EXPECT_EQ(load.origin(), row.origin);
        EXPECT_EQ(load.method(), row.method);
        EXPECT_TRUE(load.started());
        EXPECT_FALSE(load.started());
        EXPECT_FALSE(load.isCertificateRetry());
    }
}

}  // namespace
}  // namespace obrix::platform
