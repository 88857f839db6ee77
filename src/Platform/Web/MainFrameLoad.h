#pragma once

#include <memory>
#include <string>

#include "Platform/Web/URLRequest.h"

namespace obrix::platform {

// Who asked for a main-frame load.
enum class LoadOrigin {
    page,    // the page (a link, a form, a script) or an HTML string: the engine's request is the load
    caller,  // the caller's request (WebView::loadRequest), which the view can make again as it was
};

// Which try of the load the engine makes.
enum class LoadAttempt {
    first,             // the delegates see its decisions and its start
    certificateRetry,  // the same load again once its server's certificate was accepted: its decisions and its
                       // start were shown on the first try; it ends at its start
};

// How the certificate retry makes the load again.
enum class LoadRepeat {
    callerRequest,  // the caller's request as it was (a POST through its form once more)
    pageGET,        // the failed address, as a GET
    impossible,     // a page's POST or other method: its body is the engine's, so the load fails instead
};

// The main-frame load the engine makes, as far as the view can tell: who asked for it, its method and which
// try it is, so that the certificate retry is the same load and stays unseen. Main queue only.
//
// Its transitions, each one call:
//   callerLoads(request)  the caller loads a request: the next main-frame decision is that request's
//   htmlLoads()           an HTML string loads: no caller's request is left to make again
//   decided(method)       a main-frame decision names the load: the caller's when one was due, else the
//                         page's; the retry's decision repeats the named one and changes nothing
//   beginRetry()          the server's certificate was accepted: says how the same load goes again and,
//                         unless it cannot, the attempt is the retry
//   started()             a main-frame start: the retry's ends the retry (and says so)
class MainFrameLoad {
public:
    void callerLoads(std::shared_ptr<URLRequest> request);
    void htmlLoads() { callerRequest_ = nullptr; }
    void decided(const char* method);
    LoadRepeat beginRetry();
    bool started();

    // The caller's newest request; nothing before the first or after an HTML string.
    const std::shared_ptr<URLRequest>& callerRequest() const { return callerRequest_; }
    LoadOrigin origin() const { return origin_; }
    const std::string& method() const { return method_; }
    bool isCertificateRetry() const { return attempt_ == LoadAttempt::certificateRetry; }

private:
    std::shared_ptr<URLRequest> callerRequest_;
    LoadOrigin next_ = LoadOrigin::page;  // whose the next main-frame decision is
    LoadOrigin origin_ = LoadOrigin::page;
    std::string method_ = "GET";
    LoadAttempt attempt_ = LoadAttempt::first;
};

}  // namespace obrix::platform
