/*
 * Plays random strings of payment steps (sends, taps, page exits, short waits) on one or two
 * merchant windows, then checks for one outcome per send, heard on the main thread, with each
 * window back as it was. The test walks consecutive seeds; for each, a function builds a fresh
 * flow, plays the steps, drains what is still open and returns an empty text or the problem with
 * its step trace. A sequence draws its choices from one generator made from its seed, so adding or
 * moving a draw changes what a known seed replays. The shared payment view controller is reset
 * after each sequence.
 */
#include <cstdlib>
#include <random>
#include <sstream>

#include "support/PaymentFlowSupport.h"

namespace obrix::test {
namespace {

// How many sequences, from which seed: "--flow-sequences=N" and "--flow-seed=S" on the command line, or
// OBRIX_FLOW_SEQUENCES and OBRIX_FLOW_SEED in the environment. A failing sequence prints its seed.
std::uint64_t option(const char* flag, const char* variable, std::uint64_t fallback) {
    const std::string prefix = std::string("--") + flag + "=";
    // The command line wins over the environment, and the first matching argument over later ones.
    // std::stoull throws when the text after the equals sign does not start with a number.
    for (const auto& arg : ::testing::internal::GetArgvs())
        if (arg.rfind(prefix, 0) == 0) return std::stoull(arg.substr(prefix.size()));
    // A variable set to the empty text counts as unset; std::stoull would throw on it.
    if (const char* value = std::getenv(variable); value && *value) return std::stoull(value);
    return fallback;
}

class PaymentFlowRandom : public EntryObjectTest {
protected:
    void SetUp() override {
        EntryObjectTest::SetUp();
        // Slides still end on the main queue, later than the taps around them, without the waits.
        platform::View::setAnimationsEnabled(false);
    }
    void TearDown() override {
        // The switch is static, not tied to one window, so it has to be turned back on for tests
        // that run later in the same process.
        platform::View::setAnimationsEnabled(true);
        EntryObjectTest::TearDown();
    }
};

// The gateway's answers a send may meet.
SandboxGateway::Merchant pickMerchant(std::mt19937_64& rng) {
    // The weights add up to 94, not 100. The draw uses their sum, so a row can be added without
    // rebalancing the others, though known seeds then pick differently.
    static const std::vector<std::pair<int, SandboxGateway::Merchant>> table = {
        {40, SandboxGateway::merchant()},
        {10, cardsMerchant()},
        {8, SandboxGateway::cardMerchant()},
        {5, debitMerchant()},
        {8, SandboxGateway::scenario("status-500")},
        {8, SandboxGateway::scenario("malformed-json")},
        {5, SandboxGateway::scenario("empty-service-list")},
        {5, SandboxGateway::scenario("missing-msg")},
        {3, SandboxGateway::scenario("unsupported-services")},
        {2, SandboxGateway::scenario("delay-1")},
    };
    int total = 0;
    for (const auto& row : table) total += row.first;
    // Walks the weights as segments of a line. With pick = 45 the first row (40) is passed,
    // leaving 5, which is below the second row's 10, so cardsMerchant() is returned.
    int pick = std::uniform_int_distribution<int>(0, total - 1)(rng);
    for (const auto& row : table) {
        if (pick < row.first) return row.second;
        pick -= row.first;
    }
    return table.front().second;
}

// Runs one sequence; returns what went wrong, or nothing.
std::string runSequence(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    // Gives 0 to n - 1. It needs n >= 1, since for 0 the upper bound would wrap to the largest
    // size_t.
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const platform::Size sizes[] = {{375, 667}, {375, 812}, {1280, 800}};
    std::ostringstream trace;

    std::string problem;
    {
        Flow flow(sizes[below(3)], chance(40));
        if (chance(25)) flow.screens.push_back(std::make_unique<MerchantWindow>(sizes[below(3)], chance(50)));
        const std::size_t steps = 3 + below(10);
        for (std::size_t step = 0; step < steps; ++step) {
            const std::size_t e = below(2);
            const std::size_t on = below(flow.screens.size());
            const int action = std::uniform_int_distribution<int>(0, 99)(rng);
            // One number from 0 to 99 is cut into bands: 30 in 100 steps send, 12 tap a row, 8
            // cancel, 6 tap the middle, 5 the title, 3 drop, 4 swap the delegate, 8 end a page and
            // 24 let the main queue run.
            if (action < 30) {
                if (chance(8)) {
                    trace << " send-without-key(" << e << ")";
                    flow.sendWithoutKey(e, on);
                } else {
                    auto m = pickMerchant(rng);
                    trace << " send(" << e << "," << m.keyId << ",screen " << on << ")";
                    flow.send(e, m, on);
                }
            } else if (action < 42) {
                // The wallet row ends without a wallet to hand to: nothing here answers for one.
                std::int64_t row = static_cast<std::int64_t>(below(3));
                trace << " tap-row(" << row << ")";
                tapChooserRow(flow.screen(on), row);
            } else if (action < 50) {
                trace << " tap-cancel";
                tapChooserCancel(flow.screen(on));
            } else if (action < 56) {
                trace << " tap-middle";
                tapMiddle(flow.screen(on));
            } else if (action < 61) {
                trace << " tap-title";
                tapChooserTitle(flow.screen(on));
            } else if (action < 64) {
                trace << " drop(" << e << ")";
                if (e < flow.entries.size()) flow.drop(e);
            } else if (action < 68) {
                trace << " new-delegate(" << e << ")";
                flow.replaceDelegate(e);
            } else if (action < 76) {
                const auto exit = static_cast<StandInPages::Exit>(below(3));
                trace << " page-exit(" << static_cast<int>(exit) << ")";
                flow.pages.finishOne(exit);
            } else {
                auto ms = std::chrono::milliseconds(below(40));
                trace << " run(" << ms.count() << "ms)";
                platform::MainQueue::runFor(ms);
            }
            // A surplus outcome can show at any step, so it is looked for here; a shortfall can be
            // judged only after the drain.
            if (outcomesOf(flow.delegates) > flow.sends) problem = "more outcomes than sends";
        }

        // The payer finishes whatever is open: pages report, a chooser is cancelled.
        trace << " | drain";
        const auto deadline = std::chrono::steady_clock::now() + scaled(15s);
        // Uses >= so that a surplus outcome also ends the drain; the exact count is compared
        // afterwards.
        const auto drained = [&] {
            return flow.pages.pages.empty() && outcomesOf(flow.delegates) >= flow.sends &&
                   std::none_of(flow.screens.begin(), flow.screens.end(), [](const auto& s) { return chooserOn(*s); });
        };
        while (std::chrono::steady_clock::now() < deadline) {
            while (flow.pages.finishOne(StandInPages::Exit::Result)) {
            }
            // Where a chooser is up but the tap does not land on it, the cancel handler is called
            // directly, so the drain does not depend on where the view is.
            for (const auto& screen : flow.screens)
                if (chooserOn(*screen) && !tapChooserCancel(*screen) && paymentViewController)
                    paymentViewController->onCancelClicked(nullptr);
            // A turn of the loop: what the taps set off lands, and the next round finishes what it opened.
            if (platform::MainQueue::runUntil(drained, 20ms)) break;
        }
        expectQuietFor(40ms);  // no outcome beyond one per send

        const std::size_t outcomes = outcomesOf(flow.delegates);
        if (problem.empty() && outcomes != flow.sends)
            problem = std::to_string(outcomes) + " outcomes for " + std::to_string(flow.sends) + " sends";
        if (problem.empty() && !allOnMain(flow.delegates)) problem = "an outcome off the main thread";
        for (std::size_t i = 0; problem.empty() && i < flow.screens.size(); ++i)
            if (!flow.screen(i).asItWas())
                problem = "screen " + std::to_string(i) + " is not as it was:\n" +
                          platform::viewTreeDescription(flow.screen(i).window);
    }
    expectQuietFor(20ms);  // what the sequence's windows left queued lands before the next sequence
    paymentViewController.reset();
    if (problem.empty()) return "";
    return problem + "\nsteps:" + trace.str();
}

TEST_F(PaymentFlowRandom, OneOutcomePerSendAndTheMerchantsViewBackToItsOwn) {
    const std::uint64_t sequences = option("flow-sequences", "OBRIX_FLOW_SEQUENCES", 200);
    const std::uint64_t first = option("flow-seed", "OBRIX_FLOW_SEED", 20261219);
    std::size_t failed = 0;
    for (std::uint64_t i = 0; i < sequences && failed < 3; ++i) {
        // With first = 100 the fifth sequence has seed 104, and first = 104 with one sequence
        // replays it alone.
        const std::uint64_t seed = first + i;
        auto problem = runSequence(seed);
        if (problem.empty()) continue;
        ++failed;
        ADD_FAILURE() << "seed " << seed << " (replay: OBRIX_FLOW_SEED=" << seed << " OBRIX_FLOW_SEQUENCES=1): "
                      << problem;
    }
}

}  // namespace
}  // namespace obrix::test
