#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Util/Settings.h>

#include "support/SandboxGateway.h"

namespace obrix::test {

// Collects the values callbacks hand over, from any thread, and waits for them with a bound. Held by
// shared pointer inside the callbacks, so a call that comes after the test has given up stays harmless.
template <typename T>
class Recorder : public std::enable_shared_from_this<Recorder<T>> {
public:
    static std::shared_ptr<Recorder> make() { return std::shared_ptr<Recorder>(new Recorder()); }

    void add(T value) {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(std::move(value));
            onMainThread_.push_back(platform::MainQueue::isMainThread());
        }
        changed_.notify_all();
    }

    // True when at least count values arrived within the bound.
    bool waitFor(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return values_.size() >= count; });
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }
    std::vector<T> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    T first() const {
        std::lock_guard lock(mutex_);
        return values_.at(0);
    }
    bool anyOnMainThread() const {
        std::lock_guard lock(mutex_);
        for (bool main : onMainThread_)
            if (main) return true;
        return false;
    }

private:
    Recorder() = default;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> values_;
    std::vector<bool> onMainThread_;
};

// An error as its two codes, for comparing with a row's expectation.
struct Codes {
    std::string responseCode;
    std::string actionCode;
    bool operator==(const Codes&) const = default;
};

inline std::optional<Codes> codesOf(const std::shared_ptr<QUARNError>& error) {
    if (!error) return std::nullopt;
    return Codes{error->responseCode().value_or("<absent>"), error->actionCode().value_or("<absent>")};
}

inline std::string describe(const std::optional<Codes>& codes) {
    return codes ? "(" + codes->responseCode + ", " + codes->actionCode + ")" : "no error";
}

// Restores the shared settings when the scope ends.
class SettingsScope {
public:
    SettingsScope() : saved_(Settings::shared()) {}
    ~SettingsScope() { Settings::shared() = saved_; }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

private:
    Settings saved_;
};

// A suite sharing one sandbox gateway: each test starts with the settings pointed at it and its
// inspection record empty, and gets the settings back as they were afterwards.
class SandboxSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gateway_ = std::make_unique<SandboxGateway>(); }
    static void TearDownTestSuite() { gateway_.reset(); }
    void SetUp() override {
        gateway().applyTo(Settings::shared());
        gateway().resetInspection();
    }
    static SandboxGateway& gateway() { return *gateway_; }

private:
    SettingsScope settings_;
    static inline std::unique_ptr<SandboxGateway> gateway_;
};

// A merchant's transaction request as a well-formed JSON text.
inline std::string transactionRequest(const std::string& merchantTxnRef = "ORDER-1") {
    nlohmann::ordered_json request = {
        {"ss", "1"},
        {"msg", {{"merchantTxnRef", merchantTxnRef}, {"txnAmount", "10.00"}, {"currencyCode", "SGD"}}}};
    return request.dump();
}

}  // namespace obrix::test
