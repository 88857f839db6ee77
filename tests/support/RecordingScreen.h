#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/UI/StoryboardSegue.h"
#include "support/TestTime.h"

namespace obrix::platform {

// A view controller that writes its life-cycle steps ("B viewWillAppear") to a log shared by a test's
// screens, and keeps the last segue it prepared for.
class RecordingScreen : public ViewController {
public:
    using Log = std::shared_ptr<std::vector<std::string>>;

    RecordingScreen(std::string name, Log log) : name_(std::move(name)), log_(std::move(log)) {}
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool) override { note("viewWillAppear"); }
    void viewDidAppear(bool) override { note("viewDidAppear"); }
    void viewWillDisappear(bool) override { note("viewWillDisappear"); }
    void viewDidDisappear(bool) override { note("viewDidDisappear"); }
    // Moves between parents are logged only with recordMoves.
    void willMoveToParentViewController(const std::shared_ptr<ViewController>& parent) override {
        if (recordMoves) note(parent ? "willMove in" : "willMove out");
    }
    void didMoveToParentViewController(const std::shared_ptr<ViewController>& parent) override {
        if (recordMoves) note(parent ? "didMove in" : "didMove out");
    }
    void prepareForSegue(const std::shared_ptr<StoryboardSegue>& segue, const std::any& sender) override {
        note("prepareForSegue " + segue->identifier());
        lastSegue = segue;
        lastSender = sender;
    }
    void note(const std::string& step) { log_->push_back(name_ + " " + step); }

    bool recordMoves = false;
    std::shared_ptr<StoryboardSegue> lastSegue;
    std::any lastSender;

private:
    std::string name_;
    Log log_;
};

// A shown window whose root is the screen "A", with the log its screens share.
struct RecordingStage {
    RecordingScreen::Log log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<RecordingScreen> a = screen("A");
    RecordingStage() {
        window->setRootViewController(a);
        window->makeKeyAndVisible();
        log->clear();
    }
    std::shared_ptr<RecordingScreen> screen(const std::string& name) {
        return std::make_shared<RecordingScreen>(name, log);
    }
    // Runs the main queue until done, for three seconds at most (widened for this build and machine).
    bool run(const std::function<bool()>& done) {
        return MainQueue::runUntil(done, test::scaled(std::chrono::seconds(3)));
    }
};

}  // namespace obrix::platform
