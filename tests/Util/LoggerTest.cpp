#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "Util/Logger.h"

namespace obrix {
namespace {

TEST(Logger, TaggedLinesAndTheSwitch) {
    Logger::printLog(2, "nobody listens");  // no sink: nothing happens
    test::LogCapture log;
    Logger::printLog(2, "M", "T");
    Logger::setDebuggable(true);
    Logger::setDebuggable(false);
    Logger::printLog(5, "plain");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::make_pair(2, std::string("[T] M")));
    EXPECT_EQ(lines[1], std::make_pair(2, std::string("isDebuggable 1")));
    EXPECT_EQ(lines[2], std::make_pair(2, std::string("isDebuggable 0")));
    EXPECT_EQ(lines[3], std::make_pair(5, std::string("plain")));
}

TEST(Logger, RemovedSinkHearsNothing) {
    int heard = 0;
    Logger::setSink([&](std::int32_t, const std::string&) { ++heard; });
    Logger::printLog(2, "one");
    Logger::setSink(nullptr);
    Logger::printLog(2, "two");
    EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace obrix
