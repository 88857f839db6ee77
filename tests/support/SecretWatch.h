#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/SystemLogCapture.h"

namespace obrix::test {

// Every line the framework writes while it lives, to the logger's sink and to the system log; a payment's
// secrets must be in none of them.
class SecretWatch {
public:
    // All lines so far, the logger's first.
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        for (const auto& line : log_.lines()) all.push_back(line.second);
        for (const auto& line : system_.lines()) all.push_back(line);
        return all;
    }

    // A failure for each line that holds one of the secrets (empty ones are skipped).
    void expectNoneOf(const std::vector<std::string>& secrets) const {
        const auto all = lines();
        EXPECT_FALSE(all.empty()) << "nothing was logged: the capture saw nothing";
        for (const auto& secret : secrets) {
            if (secret.empty()) continue;
            for (const auto& line : all)
                EXPECT_EQ(line.find(secret), std::string::npos) << "a log line holds \"" << secret << "\": " << line;
        }
    }

private:
    LogCapture log_;
    SystemLogCapture system_;
};

}  // namespace obrix::test
