/*
 * Tracks who asked for the main-frame load and whether it is a certificate retry, as a small state
 * machine driven by the engine's decisions and starts.
 */
#include "Platform/Web/MainFrameLoad.h"

#include <utility>

namespace obrix::platform {

void MainFrameLoad::callerLoads(std::shared_ptr<URLRequest> request) {
    callerRequest_ = std::move(request);
    next_ = LoadOrigin::caller;
}

void MainFrameLoad::decided(const char* method) {
    if (isCertificateRetry()) return;
    // Uses up the caller's mark: after one callerLoads, the first decision is the caller's and the
    // next is the page's.
    origin_ = std::exchange(next_, LoadOrigin::page);
    method_ = method ? method : "GET";
}

LoadRepeat MainFrameLoad::beginRetry() {
    if (origin_ == LoadOrigin::caller && callerRequest_) {
        attempt_ = LoadAttempt::certificateRetry;
        // The caller's request again is the same load, not a new one of the caller's.
        next_ = LoadOrigin::page;
        return LoadRepeat::callerRequest;
    }
    if (method_ != "GET") return LoadRepeat::impossible;
    attempt_ = LoadAttempt::certificateRetry;
    return LoadRepeat::pageGET;
}

bool MainFrameLoad::started() {
    // Reads and resets the attempt in one step, so only the first start after beginRetry returns
    // true.
    return std::exchange(attempt_, LoadAttempt::first) == LoadAttempt::certificateRetry;
}

}  // namespace obrix::platform
