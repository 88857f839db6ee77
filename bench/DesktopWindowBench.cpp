// The screens in a desktop window (run under a display, e.g. xvfb-run): from a change of the tree to the
// frame that shows it (the target is one frame at 60 Hz, 16.7 ms), for the chooser and the card form, and
// the processor time an unchanging window takes over ten seconds (the target is none).
#include <time.h>

#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Platform/UI/Window.h>

#include "Controllers/CardInputViewController.h"
#include "Controllers/ObrixMainScenes.h"
#include "Platform/UI/DesktopWindow.h"
#include "Util/FrameworkBundle.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"

namespace {

using namespace obrix::platform;
using namespace std::chrono_literals;

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A desktop window showing the scene, painted and still.
struct Shown {
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> scene;
    explicit Shown(const std::string& identifier) {
        obrix::registerObrixMainScenes();
        scene = Storyboard::storyboardWithName("ObrixMain", obrix::frameworkClassBundle())->instantiateViewControllerWithIdentifier(identifier);
        window = std::make_shared<Window>();
        window->setShowsOnDesktop(true);
        window->setRootViewController(scene);
        window->makeKeyAndVisible();
        MainQueue::runUntil([&] { return desktop() && desktop()->isUpToDate(); }, 10s);
    }
    DesktopWindow* desktop() const { return desktopWindowOf(*window); }
};

// Each iteration changes a text in the tree, then runs the main queue until the frame clock has painted it.
void changeToFrame(benchmark::State& state, const std::string& identifier,
                   const std::function<std::shared_ptr<Label>(Shown&)>& label) {
    if (!Window::isDesktopAvailable()) {
        state.SkipWithError("no display");
        return;
    }
    Shown shown(identifier);
    auto text = label(shown);
    if (!shown.desktop() || !text) {
        state.SkipWithError("the scene did not show");
        return;
    }
    int painted = 0;
    shown.desktop()->setFramePaintedObserver([&] { ++painted; });
    int n = 0;
    for (auto _ : state) {
        const int before = painted;
        const auto start = std::chrono::steady_clock::now();
        text->setText("change " + std::to_string(++n));
        while (painted == before) g_main_context_iteration(nullptr, TRUE);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    shown.desktop()->setFramePaintedObserver(nullptr);
}

std::shared_ptr<Label> firstLabel(const std::shared_ptr<View>& view) {
    if (auto label = std::dynamic_pointer_cast<Label>(view)) return label;
    for (const auto& subview : view->subviews())
        if (auto label = firstLabel(subview)) return label;
    return nullptr;
}

void BM_ChooserChangeToFrame(benchmark::State& state) {
    changeToFrame(state, "PaymentModal", [](Shown& shown) { return firstLabel(shown.scene->view()); });
}
BENCHMARK(BM_ChooserChangeToFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CardFormChangeToFrame(benchmark::State& state) {
    changeToFrame(state, "cardInputPage", [](Shown& shown) {
        auto navigation = std::dynamic_pointer_cast<NavigationController>(shown.scene);
        auto form = navigation ? std::dynamic_pointer_cast<obrix::CardInputViewController>(navigation->topViewController())
                               : nullptr;
        return form ? firstLabel(form->view()) : nullptr;
    });
}
BENCHMARK(BM_CardFormChangeToFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// Processor time of the whole process while the card form shows and nothing changes, over ten seconds.
void BM_IdleWindowProcessorTime(benchmark::State& state) {
    if (!Window::isDesktopAvailable()) {
        state.SkipWithError("no display");
        return;
    }
    Shown shown("cardInputPage");
    for (auto _ : state) {
        const std::uint64_t frames = shown.desktop()->framesPainted();
        const double start = processSeconds();
        MainQueue::runFor(10s);
        state.counters["cpu_ms_per_10s"] = (processSeconds() - start) * 1000;
        state.counters["frames_painted"] = static_cast<double>(shown.desktop()->framesPainted() - frames);
    }
}
BENCHMARK(BM_IdleWindowProcessorTime)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
