#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Platform/UI/Window.h>
#include <obrix/Util/Settings.h>

#include "support/SandboxGateway.h"
#include "support/WebTestSupport.h"

namespace obrix::test {

// A page in the real web engine, presented over a root screen, against the suite's own sandbox gateway:
// the engine keeps its data in a private folder, the settings point at the gateway for each test, and no
// web process is left when the suite ends.
class WebPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        privateUserFolders();
        gateway_ = new SandboxGateway();
    }
    static void TearDownTestSuite() {
        delete gateway_;
        gateway_ = nullptr;
        EXPECT_TRUE(webEngineProcessesEnd()) << "web engine processes left: " << webEngineProcessCount();
    }
    void SetUp() override {
        saved_ = Settings::shared();
        gateway_->applyTo(Settings::shared());
        window_ = std::make_shared<platform::Window>();
        root_ = std::make_shared<platform::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        dismissPresented();
        window_.reset();
        root_.reset();
        // The test's pages go with it, before the next one starts.
        EXPECT_TRUE(webPagesGone()) << "engine views left: " << webEngineViewCount()
                                    << ", web content processes left: " << webEngineProcessIds("WebKitWebProces").size();
        Settings::shared() = saved_;
    }

    // Takes away what the root presents, without animation (bounded).
    void dismissPresented() {
        if (!root_ || !root_->presentedViewController()) return;
        bool done = false;
        root_->dismissViewControllerAnimated(false, [&] { done = true; });
        platform::MainQueue::runUntil([&] { return done; }, std::chrono::seconds(5));
    }

    static inline SandboxGateway* gateway_ = nullptr;
    Settings saved_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::ViewController> root_;
};

}  // namespace obrix::test
