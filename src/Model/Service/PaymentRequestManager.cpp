#include "Model/Service/PaymentRequestManager.h"

#include <syslog.h>

#include <utility>
#include <vector>

#include "Controllers/ObrixMainScenes.h"
#include "Controllers/PaymentModalViewController.h"
#include "CustomView/LoadingView.h"
#include "Model/Error/ErrorCode.h"
#include "Model/Messages/Response/NonDebitCreditResponse.h"
#include "Model/Service/PaymentManager.h"
#include "Model/Service/SessionSetupError.h"
#include "Platform/Dispatch/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"
#include "Util/Describe.h"
#include "Util/FrameworkBundle.h"
#include "Util/Logger.h"
#include "Util/Settings.h"
#include "Util/Util.h"

namespace obrix {

using platform::MainQueue;
using platform::Rect;

std::int32_t originalSize = 0;
std::shared_ptr<PaymentModalViewController> paymentViewController;

namespace {

const std::string kWalletNotification = "on-qrpayment-received";
const std::string kDefaultTitle = "QuarnPay";
const std::string kDefaultScheme = "quarnpay";

// The process-wide wallet settings: absent until the first entry object is made. Main thread only.
struct WalletSettings {
    std::optional<std::string> title;
    std::optional<std::string> bundleId;
    std::optional<std::string> scheme;
    std::shared_ptr<platform::Image> logo;
};

WalletSettings& wallet() {
    static WalletSettings settings;
    return settings;
}

std::optional<std::string> orDefault(const std::optional<std::string>& stored, const std::string& fallback) {
    if (stored && stored->empty()) return fallback;
    return stored;
}

std::string defaultWalletBundleId() { return Settings::shared().defaultWalletBundleIdentifier; }

bool isCardType(const std::string& type) { return type == enumServiceType[0] || type == enumServiceType[1]; }

std::string typeOf(const std::shared_ptr<PaymentScheme>& scheme) {
    return scheme && scheme->serviceType() ? scheme->serviceType()->name() : "";
}

std::string describeList(const std::shared_ptr<PaymentSchemeList>& list) {
    if (!list) return "(null)";
    std::string text = "(";
    for (std::size_t i = 0; i < list->size(); ++i) text += (i ? ", " : "") + describe(list->at(i).get());
    return text + ")";
}

// The wallet's outcome as the notification carries it: {"error": {responseCode, actionCode}} or
// {"response": {"txn_Status": ...}}.
std::shared_ptr<QUARNError> walletError(const nlohmann::ordered_json& info) {
    auto it = info.find("error");
    if (it == info.end() || !it->is_object()) return nullptr;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto member = it->find(key);
        if (member == it->end() || !member->is_string()) return std::nullopt;
        return member->get<std::string>();
    };
    return std::make_shared<QUARNError>(text("responseCode"), text("actionCode"));
}

std::shared_ptr<NonDebitCreditResponse> walletResponse(const nlohmann::ordered_json& info) {
    auto it = info.find("response");
    if (it == info.end() || !it->is_object()) return nullptr;
    auto status = it->find("txn_Status");
    return std::make_shared<NonDebitCreditResponse>(
        status != it->end() && status->is_string() ? std::optional<std::string>(status->get<std::string>())
                                                   : std::nullopt);
}

}  // namespace

// What the wallet-result observer holds: the entry object, strongly once it is shared, so that it lives
// while the observer is registered.
struct PaymentRequestManager::ObserverHold {
    PaymentRequestManager* owner = nullptr;  // cleared when the entry object goes
    std::shared_ptr<PaymentRequestManager> strong;
};

std::shared_ptr<PaymentRequestManager> PaymentRequestManager::create(std::shared_ptr<PaymentRequestDelegate> delegate) {
    return std::make_shared<PaymentRequestManager>(Key{}, std::move(delegate));
}

PaymentRequestManager::PaymentRequestManager(Key, std::shared_ptr<PaymentRequestDelegate> delegate) {
    auto& settings = wallet();
    settings.bundleId = defaultWalletBundleId();
    settings.scheme = kDefaultScheme;
    settings.title = kDefaultTitle;
    availableSchemes_ = std::make_shared<PaymentSchemeList>();
    setup(std::move(delegate));
}

PaymentRequestManager::~PaymentRequestManager() {
    if (observerHold_) observerHold_->owner = nullptr;
    if (token_) platform::NotificationCenter::defaultCenter()->removeObserver(token_);
}

void PaymentRequestManager::setup(std::shared_ptr<PaymentRequestDelegate> delegate) {
    paymentDelegate_ = std::move(delegate);
    registerWalletObserver();
    if (auto bundle = frameworkBundleByIdentifier()) {
        auto version = bundle->stringForInfoKey("CFBundleShortVersionString");
        auto build = bundle->stringForInfoKey("CFBundleVersion");
        if (version && build) {
            std::string line = "[OBRIX SDK] << Production " + *version + " " + *build + ")>>";
            syslog(LOG_NOTICE, "%s", line.c_str());
        }
    }
}

void PaymentRequestManager::registerWalletObserver() {
    auto hold = std::make_shared<ObserverHold>();
    hold->owner = this;
    hold->strong = weak_from_this().lock();
    observerHold_ = hold;
    token_ = platform::NotificationCenter::defaultCenter()->addObserverForName(
        kWalletNotification, nullptr, platform::OperationQueue::mainQueue(),
        [hold](const std::shared_ptr<platform::Notification>& notification) {
            if (!hold->owner) return;
            auto keep = hold->strong;
            PaymentRequestManager& self = *hold->owner;
            self.removeResource();
            auto delegate = self.paymentDelegate_;
            if (!notification || !notification->userInfo() || !delegate) return;
            const auto& info = *notification->userInfo();
            if (auto failure = walletError(info)) {
                Logger::printLog(2, "[PaymentRequestManager] Failure : " + failure->actionCode().value_or("(null)") +
                                        "-" + failure->responseCode().value_or("(null)"));
                self.reportFailure(failure);
            }
            if (auto response = walletResponse(info)) {
                Logger::printLog(2, "[PaymentRequestManager] Txn Response : " + describe(response.get()));
                delegate->onResult(response);
            }
        });
}

void PaymentRequestManager::removeResource() {
    if (!token_) return;
    platform::NotificationCenter::defaultCenter()->removeObserver(token_);
    token_.reset();
    // Letting go of the observer's hold may release this object: callers keep it alive meanwhile.
    if (observerHold_) {
        auto released = std::move(observerHold_->strong);
        observerHold_.reset();
    }
}

void PaymentRequestManager::removeSubview() {
    if (viewController_) {
        auto view = viewController_->view();
        auto count = static_cast<std::int32_t>(view->subviews().size()) - originalSize;
        Logger::printLog(2, "original Size =  " + std::to_string(originalSize));
        for (std::int32_t i = 0; i < count && !view->subviews().empty(); ++i) {
            auto top = view->subviews().back();
            Logger::printLog(2, "viewController ASD = " + describe(top.get()));
            top->removeFromSuperview();
        }
        Logger::printLog(2, "viewController after remove size = " + std::to_string(view->subviews().size()));
    }
    paymentViewController.reset();
    if (availableSchemes_) availableSchemes_->clear();
}

void PaymentRequestManager::setLogEnabled(bool enabled) { Logger::setDebuggable(enabled); }

void PaymentRequestManager::setQrWalletApp(const std::optional<std::string>& bundleId,
                                           const std::optional<std::string>& scheme) {
    Logger::printLog(2, "Set QR APP BUNDLE to " + bundleId.value_or("(null)") + ", Set QR APP SCHEME to " +
                            scheme.value_or("(null)"));
    wallet().bundleId = bundleId;
    wallet().scheme = scheme;
}

void PaymentRequestManager::setQrWalletAppDisplayDetails(const std::optional<std::string>& title,
                                                         std::shared_ptr<platform::Image> logo) {
    Logger::printLog(2, "Set QR APP TITLE to " + title.value_or("(null)") + ", Set QR APP LOGO to user provided logo");
    wallet().title = title;
    wallet().logo = std::move(logo);
}

std::optional<std::string> PaymentRequestManager::QR_APP_TITLE() { return orDefault(wallet().title, kDefaultTitle); }
std::optional<std::string> PaymentRequestManager::QR_APP_BUNDLE_ID() {
    return orDefault(wallet().bundleId, defaultWalletBundleId());
}
std::optional<std::string> PaymentRequestManager::QR_APP_SCHEME() { return orDefault(wallet().scheme, kDefaultScheme); }
std::optional<std::string> PaymentRequestManager::storedQrAppScheme() { return wallet().scheme; }
std::shared_ptr<platform::Image> PaymentRequestManager::storedQrAppLogo() { return wallet().logo; }

void PaymentRequestManager::sendPaymentRequestWithTargetQrWalletWithApiKey(
    const std::optional<std::string>& apiKey, std::shared_ptr<PaymentRequest> paymentRequest,
    const std::optional<std::string>& qrWalletAppBundle, const std::optional<std::string>& qrWalletAppScheme,
    std::shared_ptr<platform::ViewController> viewController) {
    Logger::printLog(2, "sendPaymentRequestWithTargetQrWallet: QR App Scheme : " + qrWalletAppScheme.value_or("(null)") +
                            ", QR App Bundle : " + qrWalletAppBundle.value_or("(null)"));
    setQrWalletApp(qrWalletAppBundle, qrWalletAppScheme);
    sendBasePaymentRequest(apiKey, paymentRequest, std::move(viewController));
}

void PaymentRequestManager::sendPaymentRequest(const std::optional<std::string>& apiKey,
                                               std::shared_ptr<PaymentRequest> paymentRequest,
                                               std::shared_ptr<platform::ViewController> viewController) {
    Logger::printLog(2, "sendPaymentRequest");
    setQrWalletApp(defaultWalletBundleId(), kDefaultScheme);
    setQrWalletAppDisplayDetails(kDefaultTitle, nullptr);
    sendBasePaymentRequest(apiKey, paymentRequest, std::move(viewController));
}

void PaymentRequestManager::reportFailure(std::shared_ptr<QUARNError> failure) {
    auto self = weak_from_this().lock();
    auto delegateNow = paymentDelegate_;
    MainQueue::async([self, delegateNow, failure] {
        // The delegate set when the report is delivered hears it.
        auto delegate = self ? self->paymentDelegate_ : delegateNow;
        if (delegate) delegate->onFailure(failure);
    });
}

void PaymentRequestManager::sendBasePaymentRequest(const std::optional<std::string>& apiKey,
                                                   const std::shared_ptr<PaymentRequest>& paymentRequest,
                                                   std::shared_ptr<platform::ViewController> viewController) {
    Logger::printLog(2, "[PaymentRequestManager] Payment Request Sent");
    auto self = weak_from_this().lock();
    // Every payment has its wallet-result observer, holding this object, also after an earlier exit
    // removed it.
    if (!token_) registerWalletObserver();
    else if (observerHold_ && !observerHold_->strong) observerHold_->strong = self;

    if (!apiKey || apiKey->empty()) return reportFailure(tableError(0, 1, 0));
    viewController_ = std::move(viewController);
    originalSize = viewController_ ? static_cast<std::int32_t>(viewController_->view()->subviews().size()) : 0;
    if (!viewController_) return reportFailure(tableError(1, 1, 0));
    if (!Util::isConnected()) return reportFailure(tableError(1, 1, 1));

    auto manager = PaymentManager::sharedInstance();
    try {
        manager->setCheckOutInfoWithApiKey(apiKey, paymentRequest ? paymentRequest->hmac() : std::nullopt,
                                           paymentRequest ? paymentRequest->txnReq() : std::nullopt);
    } catch (const SessionSetupError&) {
        return reportFailure(tableError(1, 1, 0));
    }

    // The overlay belongs to this request: both handlers end it, after it was made.
    auto overlay = std::make_shared<std::shared_ptr<LoadingView>>();
    MainQueue::async([overlay, base = viewController_] {
        *overlay = std::make_shared<LoadingView>(base);
        (*overlay)->startAnimate();
    });
    auto endOverlay = [overlay] {
        MainQueue::async([overlay] {
            if (*overlay) {
                (*overlay)->stopAnimate();
                (*overlay)->removeFromParentViewController();
            }
            overlay->reset();
        });
    };
    auto owner = self;
    manager->getPaymentServiceWithSuccess(
        [owner, endOverlay](std::shared_ptr<PaymentSchemeList> list) {
            endOverlay();
            if (owner) owner->onServiceList(list);
        },
        [owner, endOverlay, delegateNow = paymentDelegate_](std::shared_ptr<QUARNError> failure) {
            endOverlay();
            if (owner) owner->reportFailure(failure);
            else if (delegateNow) MainQueue::async([delegateNow, failure] { delegateNow->onFailure(failure); });
        });
}

void PaymentRequestManager::onServiceList(const std::shared_ptr<PaymentSchemeList>& list) {
    if (!list || list->empty()) return reportFailure(tableError(1, 1, 7));
    // One entry per key, in the gateway's order: the first card scheme stands for all card schemes; any
    // other scheme goes under its display name, a later one replacing an earlier one.
    std::vector<std::pair<std::string, std::shared_ptr<PaymentScheme>>> merged;
    for (const auto& scheme : *list) {
        if (!scheme) continue;
        bool card = isCardType(typeOf(scheme));
        std::string key = card ? enumServiceType[0] : scheme->name().value_or("");
        auto found = std::find_if(merged.begin(), merged.end(), [&](const auto& entry) { return entry.first == key; });
        if (found == merged.end()) merged.emplace_back(key, scheme);
        else if (!card) found->second = scheme;
    }
    availableSchemes_->clear();
    for (auto& entry : merged) availableSchemes_->push_back(entry.second);
    if (availableSchemes_->empty()) return reportFailure(tableError(1, 1, 7));
    if (list->size() == 1) {
        auto self = shared_from_this();
        MainQueue::async([self, scheme = list->front()] { self->onPaymentSelected(scheme); });
        return;
    }
    showPaymentSelectionDialog();
}

std::shared_ptr<platform::Storyboard> PaymentRequestManager::loadStoryboard(bool byIdentifier) {
    registerObrixMainScenes();
    if (!storyboard_) {
        auto bundle = byIdentifier ? frameworkBundleByIdentifier() : frameworkClassBundle();
        if (bundle) storyboard_ = platform::Storyboard::storyboardWithName("ObrixMain", bundle);
    }
    return storyboard_;
}

void PaymentRequestManager::showPaymentSelectionDialog() {
    Logger::printLog(2, "[PaymentRequestManager] show payment page dialog");
    auto self = shared_from_this();
    MainQueue::async([self] {
        auto storyboard = self->loadStoryboard(true);
        if (!paymentViewController && storyboard)
            paymentViewController = std::dynamic_pointer_cast<PaymentModalViewController>(
                storyboard->instantiateViewControllerWithIdentifier("PaymentModal"));
        auto chooser = paymentViewController;
        auto merchant = self->viewController_;
        if (!chooser || !merchant) {
            // Without its scenes the chooser cannot be shown; say so rather than leave the payer waiting.
            self->reportFailure(tableError(1, 1, 0));
            return;
        }
        Logger::printLog(2, "PaymentViewController = " + describe(chooser.get()));
        Logger::printLog(2, "PaymentViewController payment types = " + describeList(self->availableSchemes_));
        chooser->setDelegate(self);
        chooser->setPaymentTypes(self->availableSchemes_);
        auto chooserView = chooser->view();
        auto merchantView = merchant->view();
        // The chooser is as large as the merchant's view, so that its slide ends where that view ends.
        const Rect merchantBounds = merchantView->bounds();
        chooserView->setFrame(Rect(0, 0, merchantBounds.width(), merchantBounds.height()));
        Rect frame = chooserView->frame();
        chooserView->setFrame(Rect(frame.x(), merchantView->bounds().height(), frame.width(), frame.height()));
        merchantView->addSubview(chooserView);
        Logger::printLog(2, "viewController size = " + std::to_string(merchantView->subviews().size()));
        platform::View::animateWithDuration(0.3, [chooserView, merchantView, frame] {
            chooserView->setFrame(Rect(frame.x(), merchantView->frame().height() / 2, frame.width(), frame.height()));
        });
    });
}

void PaymentRequestManager::presentScene(const std::string& identifier,
                                         const std::function<void(platform::ViewController&)>& configure) {
    auto storyboard = loadStoryboard(false);
    auto page = storyboard ? storyboard->instantiateViewControllerWithIdentifier(identifier) : nullptr;
    if (!page) return;
    if (configure) configure(*page);
    page->setModalTransitionStyle(platform::ModalTransitionStyleCoverVertical);
    page->setModalPresentationStyle(platform::ModalPresentationStyleFullScreen);
    MainQueue::async([presenter = viewController_, page] {
        if (presenter) presenter->presentViewController(page, true, [] {});
    });
}

void PaymentRequestManager::onPaymentSelected(std::shared_ptr<PaymentScheme> scheme) {
    auto self = weak_from_this().lock();
    Logger::printLog(2, "[PaymentRequestManager] Select Payment : " +
                            (scheme && scheme->name() ? *scheme->name() : std::string("(null)")));
    if (!viewController_) return;
    MainQueue::async([self, raw = this] { (self ? self.get() : raw)->removeSubview(); });
    const std::string type = typeOf(scheme);
    if (isCardType(type)) {
        removeResource();
        // The card form takes the scheme, the merchant's delegate and this object once its scene exists.
        presentScene("cardInputPage", nullptr);
    } else if (type == enumServiceType[4]) {
        removeResource();
        PaymentManager::sharedInstance()->makeDebitPayment(
            scheme,
            [self](std::optional<std::string>) {
                // The direct-debit page takes this object and the transaction value once its scene exists.
                if (self) self->presentScene("directDebitPage", nullptr);
            },
            [self](std::shared_ptr<QUARNError> failure) {
                // Nobody else would hear of it: the chooser is gone and the observer dropped.
                if (self) self->reportFailure(failure);
            });
    } else if (type == enumServiceType[5]) {
        handleQRCodePayment(scheme);
    }
}

void PaymentRequestManager::handleQRCodePayment(const std::shared_ptr<PaymentScheme>&) {
    // The wallet hand-off runs here; its road is not built yet.
}

void PaymentRequestManager::onPaymentResult(std::shared_ptr<PaymentResponse> response,
                                            std::shared_ptr<QUARNError> failure) {
    auto self = weak_from_this().lock();
    Logger::printLog(2, "[PaymentRequestManager] Result: " + describe(response.get()) + " Error: " +
                            describe(failure.get()));
    removeSubview();
    removeResource();
    if (!paymentDelegate_) return;
    if (failure) return reportFailure(failure);
    if (response) paymentDelegate_->onResult(response);
}

void PaymentRequestManager::onPaymentSchemeFetched(std::shared_ptr<QUARNError> failure) {
    auto self = weak_from_this().lock();
    if (!paymentDelegate_) return;
    removeSubview();
    removeResource();
    reportFailure(failure);
}

}  // namespace obrix
