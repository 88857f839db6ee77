#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Model/Messages/Response/DebitCreditResponse.h>
#include <obrix/Platform/UI/ViewTreeDump.h>

#include "Model/Error/ErrorCodeHandler.h"
#include "support/EntryObjectSupport.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/TableViewController.h"

namespace obrix::test {

// A merchant screen that is a table of its own, recording the rows that the payer's taps select.
class MerchantTable : public platform::TableViewController {
public:
    std::int64_t tableViewNumberOfRowsInSection(platform::TableView&, std::int64_t) override { return 20; }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                          const platform::IndexPath&) override {
        return std::make_shared<platform::TableViewCell>();
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override {
        selected.push_back(indexPath.row);
        table.deselectRowAtIndexPath(indexPath, false);
    }
    std::vector<std::int64_t> selected;
};

// One merchant window with its screen, and the screen's own subviews as the merchant made them.
struct MerchantWindow {
    MerchantWindow(platform::Size size, bool table) {
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, size.width, size.height));
        if (table) {
            merchantTable = std::make_shared<MerchantTable>();
            merchant = merchantTable;
        } else {
            merchant = std::make_shared<MerchantScreen>();
        }
        window->setRootViewController(merchant);
        window->makeKeyAndVisible();
        own = merchant->view()->subviews();
    }
    bool asItWas() const { return merchant->view()->subviews() == own; }
    std::shared_ptr<platform::View> view() const { return merchant->view(); }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> merchant;
    std::shared_ptr<MerchantTable> merchantTable;
    std::vector<std::shared_ptr<platform::View>> own;
};

// Stands in for the card form and the direct-debit page: each page made holds the entry object that
// presents it, as those pages do, and ends when the test makes it report.
class StandInPages {
public:
    struct Page {
        std::string scene;
        std::shared_ptr<platform::ViewController> controller;
        std::shared_ptr<PaymentRequestManager> entry;
    };

    StandInPages() {
        for (const char* scene : {"cardInputPage", "directDebitPage"}) {
            platform::Storyboard::registerScene("ObrixMain", scene, [this, scene](const std::shared_ptr<platform::Storyboard>&) {
                auto controller = std::make_shared<platform::ViewController>();
                pages.push_back(Page{scene, controller, presenter ? presenter() : nullptr});
                return controller;
            });
        }
    }
    ~StandInPages() {
        for (const char* scene : {"cardInputPage", "directDebitPage"})
            platform::Storyboard::registerScene("ObrixMain", scene, [](const std::shared_ptr<platform::Storyboard>&) {
                return std::shared_ptr<platform::ViewController>();
            });
    }

    // The oldest open page reports as the page's exits do: a result, an error, or the error exit.
    enum class Exit { Result, Error, SchemeFetched };
    bool finishOne(Exit exit) {
        if (pages.empty()) return false;
        Page page = pages.front();
        pages.erase(pages.begin());
        if (page.controller->presentingViewController()) page.controller->dismissViewControllerAnimated(false, nullptr);
        if (!page.entry) return true;
        auto error = ErrorCodeHandler::generateErrorCode("2300", "1", "9041");
        switch (exit) {
        case Exit::Result:
            page.entry->onPaymentResult(std::make_shared<DebitCreditResponse>("h", "{}", "k"), nullptr);
            break;
        case Exit::Error:
            page.entry->onPaymentResult(nullptr, error);
            break;
        case Exit::SchemeFetched:
            page.entry->onPaymentSchemeFetched(error);
            break;
        }
        return true;
    }

    std::vector<Page> pages;
    // Who is presenting a page being made.
    std::function<std::shared_ptr<PaymentRequestManager>()> presenter;
};

// The payer's taps on the chooser and its neighbours, through the window's hit testing.
inline std::shared_ptr<platform::TableView> chooserTable() {
    auto list = paymentViewController ? paymentViewController->containerViewController() : nullptr;
    return list ? list->tableView() : nullptr;
}

inline bool chooserOn(const MerchantWindow& screen) {
    auto shown = paymentViewController ? paymentViewController->viewIfLoaded() : nullptr;
    return shown && shown->superview() == screen.view();
}

inline bool tapChooserRow(const MerchantWindow& screen, std::int64_t row) {
    auto table = chooserTable();
    if (!table || !chooserOn(screen) || row >= table->numberOfRowsInSection(0)) return false;
    auto cell = table->cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(row, 0));
    return cell && screen.window->tapView(cell);
}

inline std::shared_ptr<platform::View> chooserSubview(const std::function<bool(const platform::View&)>& which) {
    auto shown = paymentViewController ? paymentViewController->viewIfLoaded() : nullptr;
    if (!shown) return nullptr;
    for (const auto& view : shown->subviews())
        if (which(*view)) return view;
    return nullptr;
}

inline bool tapChooserCancel(const MerchantWindow& screen) {
    auto cancel = chooserSubview([](const platform::View& v) {
        auto button = dynamic_cast<const platform::Button*>(&v);
        return button && button->currentTitle() == "Cancel";
    });
    return cancel && chooserOn(screen) && screen.window->tapView(cancel);
}

// The chooser's title is a label: it takes no touches itself.
inline void tapChooserTitle(const MerchantWindow& screen) {
    auto title = chooserSubview([](const platform::View& v) { return dynamic_cast<const platform::Label*>(&v); });
    if (!title || !chooserOn(screen)) return;
    auto b = title->bounds();
    screen.window->tapAtPoint(title->convertPointToView({b.midX(), b.midY()}, nullptr));
}

// A tap in the middle of the window: on the overlay while it shows, else on whatever lies there.
inline void tapMiddle(const MerchantWindow& screen) {
    auto b = screen.window->bounds();
    screen.window->tapAtPoint({b.midX(), b.height() / 4});
}

inline std::size_t outcomesOf(const std::vector<std::shared_ptr<RecordingDelegate>>& delegates) {
    std::size_t total = 0;
    for (const auto& d : delegates) total += d->calls();
    return total;
}

inline bool allOnMain(const std::vector<std::shared_ptr<RecordingDelegate>>& delegates) {
    return std::all_of(delegates.begin(), delegates.end(), [](const auto& d) { return d->allOnMainThread; });
}

// Writes each outcome, with the delegate's number, into one log shared by all delegates of a row.
class LoggedDelegate : public RecordingDelegate {
public:
    LoggedDelegate(std::vector<std::string>& log, std::size_t number) : log_(log), number_(number) {}
    void onResult(std::shared_ptr<PaymentResponse> response) override {
        log_.push_back("d" + std::to_string(number_) + ":result");
        RecordingDelegate::onResult(std::move(response));
    }
    void onFailure(std::shared_ptr<QUARNError> error) override {
        log_.push_back("d" + std::to_string(number_) + ":" + error->responseCode().value_or("-") + "/" +
                       error->actionCode().value_or("-"));
        RecordingDelegate::onFailure(std::move(error));
    }

private:
    std::vector<std::string>& log_;
    std::size_t number_;
};

// One row's payer and merchant: screens, entry objects, delegates, and the pages the roads open.
struct Flow {
    explicit Flow(platform::Size size, bool table = false) {
        screens.push_back(std::make_unique<MerchantWindow>(size, table));
        pages.presenter = [this]() -> std::shared_ptr<PaymentRequestManager> {
            // The chooser's delegate while its slide-down reports; the latest sender for a single service.
            if (paymentViewController && paymentViewController->isSlidingDown())
                return std::dynamic_pointer_cast<PaymentRequestManager>(paymentViewController->delegate());
            return lastSender.lock();
        };
    }

    MerchantWindow& screen(std::size_t i = 0) { return *screens.at(i); }
    std::shared_ptr<RecordingDelegate> newDelegate() {
        delegates.push_back(std::make_shared<LoggedDelegate>(log, delegates.size()));
        return delegates.back();
    }
    std::shared_ptr<PaymentRequestManager>& entry(std::size_t i) {
        if (entries.size() <= i) entries.resize(i + 1);
        if (!entries[i]) entries[i] = PaymentRequestManager::create(newDelegate());
        return entries[i];
    }
    void send(std::size_t e, const SandboxGateway::Merchant& m, std::size_t on = 0) {
        ++sends;
        auto& sender = entry(e);
        lastSender = sender;
        sender->sendPaymentRequest(m.keyId, EntryObjectTest::requestFor(m), screen(on).merchant);
    }
    // A send that fails its first check, so it opens no payment.
    void sendWithoutKey(std::size_t e, std::size_t on = 0) {
        ++sends;
        entry(e)->sendPaymentRequest("", EntryObjectTest::requestFor(SandboxGateway::merchant()), screen(on).merchant);
    }
    void replaceDelegate(std::size_t e) { entry(e)->setPaymentDelegate(newDelegate()); }
    void drop(std::size_t e) { entries.at(e).reset(); }

    static bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds bound = 20s) {
        return platform::MainQueue::runUntil(predicate, scaled(bound));
    }
    // The chooser on the screen, done sliding up.
    bool waitChooser(std::size_t on = 0) {
        return waitFor([&] {
            if (!chooserOn(screen(on))) return false;
            const auto view = paymentViewController->viewIfLoaded();
            return view->presentationFrame() == view->frame();
        });
    }
    bool waitPage() { return waitFor([&] { return !pages.pages.empty(); }); }

    std::vector<std::unique_ptr<MerchantWindow>> screens;
    std::vector<std::shared_ptr<PaymentRequestManager>> entries;
    std::vector<std::shared_ptr<RecordingDelegate>> delegates;
    std::weak_ptr<PaymentRequestManager> lastSender;
    std::vector<std::string> log;
    StandInPages pages;
    std::size_t sends = 0;
};

}  // namespace obrix::test
