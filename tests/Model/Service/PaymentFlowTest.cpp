#include "support/PaymentFlowSupport.h"

namespace obrix::test {
namespace {

class PaymentFlow : public EntryObjectTest {};

const SandboxGateway::Merchant kAll = SandboxGateway::merchant();  // Credit Card, Direct Debit, QuarnPay


TEST_F(PaymentFlow, EverySendEndsInOneOutcomeAndTheMerchantsViewAsItWas) {
    // One story. A log entry names the delegate by its index, then what it heard:
    // "d1:2100-69006/1" is the second delegate told of an error, "d0:result" the first one given a
    // result.
    struct Row {
        const char* what;
        platform::Size window;
        bool merchantIsTable;
        std::function<void(Flow&)> run;
        std::vector<std::string> outcomes;  // as the delegates heard them, in order
    };
    const Row rows[] = {
        {"a row, then Cancel within the slide-down, on 375 x 812", {375, 812}, false,
         [](Flow& f) {
             f.send(0, kAll);
             // A failed ASSERT leaves only this lambda. The common checks after row.run still run,
             // on whatever state the story had reached.
             ASSERT_TRUE(f.waitChooser());
             ASSERT_TRUE(tapChooserRow(f.screen(), 0));
             EXPECT_FALSE(tapChooserCancel(f.screen())) << "the sliding chooser is already below the window";
             paymentViewController->onCancelClicked(nullptr);  // and a Cancel that lands is ignored
             ASSERT_TRUE(f.waitPage());
             f.pages.finishOne(StandInPages::Exit::Result);
         },
         {"d0:result"}},
        {"Cancel on 1280 x 800", {1280, 800}, false,
         [](Flow& f) {
             f.send(0, kAll);
             ASSERT_TRUE(f.waitChooser());
             ASSERT_TRUE(tapChooserCancel(f.screen()));
             EXPECT_FALSE(tapChooserRow(f.screen(), 1)) << "a row after Cancel is not there to tap";
         },
         {"d0:2100-69006/1"}},
        {"taps on the overlay and on the chooser's title select no row of a merchant's table", {375, 667}, true,
         [](Flow& f) {
             f.send(0, kAll);
             // More subviews than the merchant's own means that something covers the view, so the
             // tap below is made as soon as the overlay is up, without waiting for the chooser.
             ASSERT_TRUE(f.waitFor([&] { return f.screen().view()->subviews().size() > f.screen().own.size(); }));
             tapMiddle(f.screen());
             ASSERT_TRUE(f.waitChooser());
             tapChooserTitle(f.screen());
             EXPECT_TRUE(f.screen().merchantTable->selected.empty());
             ASSERT_TRUE(tapChooserCancel(f.screen()));
             ASSERT_TRUE(f.waitFor([&] { return !f.log.empty(); }));
             // The counter-check: the same tap now selects a row, which shows that the table
             // stayed unselected earlier because it was covered, not because the tap misses it.
             tapMiddle(f.screen());
             EXPECT_EQ(f.screen().merchantTable->selected.size(), 1u) << "with nothing over it, the row takes the tap";
         },
         {"d0:2100-69006/1"}},
        {"a second send while the chooser is shown", {375, 667}, false,
         [](Flow& f) {
             f.send(0, kAll);
             ASSERT_TRUE(f.waitChooser());
             f.send(0, cardsMerchant());
             // Updated inside the wait's condition, so the overlays are counted at each poll and a
             // second one that shows only for a while can still be noticed.
             std::size_t most = 0;
             ASSERT_TRUE(f.waitFor([&] {
                 // Views of the framework's other than the chooser: the overlays.
                 std::size_t overlays = 0;
                 for (const auto& view : f.screen().view()->subviews())
                     if (std::find(f.screen().own.begin(), f.screen().own.end(), view) == f.screen().own.end() &&
                         (!paymentViewController || view != paymentViewController->viewIfLoaded()))
                         ++overlays;
                 most = std::max(most, overlays);
                 return chooserOn(f.screen()) && chooserTable()->numberOfRowsInSection(0) == 1;
             }));
             EXPECT_EQ(most, 1u) << "one overlay at a time";
             EXPECT_EQ(f.log, std::vector<std::string>{"d0:2100-68001/1"}) << "the first payment ended at once";
             ASSERT_TRUE(f.waitChooser());
             auto table = chooserTable();
             ASSERT_TRUE(table);
             EXPECT_EQ(table->numberOfRowsInSection(0), 1) << "the rows of the new list";
             ASSERT_TRUE(tapChooserRow(f.screen(), 0));
             ASSERT_TRUE(f.waitPage());
             f.pages.finishOne(StandInPages::Exit::Result);
         },
         {"d0:2100-68001/1", "d0:result"}},
        {"another entry object sends on another screen while the chooser is shown", {375, 667}, false,
         [](Flow& f) {
             f.screens.push_back(std::make_unique<MerchantWindow>(platform::Size{375, 812}, true));
             f.send(0, kAll);
             ASSERT_TRUE(f.waitChooser());
             // Sending through entry 1 ends entry 0's payment although they are separate objects:
             // d0 hears 2100-68001 and the later Cancel goes to d1 alone.
             f.send(1, kAll, 1);
             ASSERT_TRUE(f.waitChooser(1));
             EXPECT_TRUE(f.screen(0).asItWas()) << "the first screen is the merchant's again";
             ASSERT_TRUE(tapChooserCancel(f.screen(1)));
         },
         {"d0:2100-68001/1", "d1:2100-69006/1"}},
        {"a second send while the first list is on its way", {375, 667}, false,
         [](Flow& f) {
             // The gateway holds this answer back, so the second send overtakes it. The quiet wait
             // below has to outlast that delay, or the late answer would arrive after the row
             // count is checked.
             f.send(0, SandboxGateway::scenario("delay-1"));
             f.send(0, kAll);
             ASSERT_TRUE(f.waitChooser());
             expectQuietFor(1200ms);  // the late answer arrives meanwhile and reaches nobody
             EXPECT_EQ(chooserTable()->numberOfRowsInSection(0), 3);
             ASSERT_TRUE(tapChooserCancel(f.screen()));
         },
         {"d0:2100-68001/1", "d0:2100-69006/1"}},
        {"three failed payments leave nothing behind", {375, 667}, false,
         [](Flow& f) {
             for (int i = 1; i <= 3; ++i) {
                 f.send(0, SandboxGateway::scenario("status-500"));
                 // Each failure is awaited before the next send. Sent back to back, a newer
                 // payment would end the older one with 2100-68001 instead of the gateway's
                 // failure.
                 ASSERT_TRUE(f.waitFor([&] { return f.log.size() == static_cast<std::size_t>(i); }));
                 EXPECT_TRUE(f.waitFor([&] { return f.screen().asItWas(); }, 5s)) << "after failure " << i;
             }
         },
         {"d0:2100-69022/1", "d0:2100-69022/1", "d0:2100-69022/1"}},
        {"the delegate replaced while the list is fetched", {375, 667}, false,
         [](Flow& f) {
             f.send(0, kAll);
             // The send was made with d0 in place, yet d1 hears the Cancel: the delegate is looked
             // up when the outcome is reported, not kept from the send.
             f.replaceDelegate(0);
             ASSERT_TRUE(f.waitChooser());
             ASSERT_TRUE(tapChooserCancel(f.screen()));
         },
         {"d1:2100-69006/1"}},
        {"the delegate replaced while a failure is on its way from the gateway's queue", {375, 667}, false,
         [](Flow& f) {
             f.send(0, SandboxGateway::scenario("malformed-json"));
             // A new delegate at every turn of the loop, until the failure is heard.
             f.waitFor([&] {
                 // The limit of 5000 keeps a failure that is not heard from adding delegates until
                 // the wait times out.
                 if (!f.log.empty() || f.delegates.size() >= 5000) return true;
                 f.replaceDelegate(0);
                 return false;
             });
         },
         {"latest"}},
        {"the entry object dropped while the chooser is shown", {375, 667}, false,
         [](Flow& f) {
             f.send(0, kAll);
             // The payment outlives its entry object: the chooser still comes up and d0 still
             // hears the Cancel.
             f.drop(0);
             ASSERT_TRUE(f.waitChooser());
             ASSERT_TRUE(tapChooserCancel(f.screen()));
         },
         {"d0:2100-69006/1"}},
        {"a single service on 1280 x 800 opens the card form at once", {1280, 800}, false,
         [](Flow& f) {
             f.send(0, SandboxGateway::cardMerchant());
             ASSERT_TRUE(f.waitPage());
             f.pages.finishOne(StandInPages::Exit::Error);
         },
         {"d0:2300-69041/1"}},
        {"direct debit chosen; its page ends by its error exit", {375, 812}, false,
         [](Flow& f) {
             f.send(0, kAll);
             ASSERT_TRUE(f.waitChooser());
             ASSERT_TRUE(tapChooserRow(f.screen(), 1));
             ASSERT_TRUE(f.waitPage());
             EXPECT_EQ(f.pages.pages[0].scene, "directDebitPage");
             // This exit has to reach the delegate as 2300-69041, the same code as the Error exit
             // of the card form.
             f.pages.finishOne(StandInPages::Exit::SchemeFetched);
         },
         {"d0:2300-69041/1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        {
            Flow flow(row.window, row.merchantIsTable);
            row.run(flow);
            EXPECT_TRUE(flow.waitFor([&] { return outcomesOf(flow.delegates) >= flow.sends; }, 10s));
            expectQuietFor(400ms);  // room for a second outcome that must not come
            // "latest" is a marker, not a log entry. Which delegate hears that failure depends on
            // timing, so the index is worked out from their number: with 40 delegates the entry
            // must start with "d39:".
            if (row.outcomes == std::vector<std::string>{"latest"}) {
                // The delegate set when the report was delivered heard it.
                ASSERT_EQ(flow.log.size(), 1u);
                EXPECT_EQ(flow.log[0].rfind("d" + std::to_string(flow.delegates.size() - 1) + ":", 0), 0u) << flow.log[0];
            } else {
                EXPECT_EQ(flow.log, row.outcomes);
            }
            EXPECT_EQ(outcomesOf(flow.delegates), flow.sends) << "one outcome per send";
            EXPECT_TRUE(allOnMain(flow.delegates));
            for (std::size_t i = 0; i < flow.screens.size(); ++i)
                EXPECT_TRUE(flow.screen(i).asItWas()) << "screen " << i << ":\n"
                                                      << platform::viewTreeDescription(flow.screen(i).window);
            EXPECT_TRUE(flow.pages.pages.empty());
        }
        expectQuietFor(100ms);  // what the row's windows left queued lands before the next row
        paymentViewController.reset();
    }
}

}  // namespace
}  // namespace obrix::test
