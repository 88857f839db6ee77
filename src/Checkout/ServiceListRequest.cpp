/*
 * Starts a payment: checks the input, opens the session, asks the gateway for its services and
 * moves the payment on to choosing. send() calls open(), and fetch() only if a payment came back.
 * The gateway's answer crosses to the main queue, where the stage decides whether it still counts;
 * a usable list then leads to the chooser, or straight to selection when the gateway sent one
 * service. Payment::current() is shared by the whole process, so a send here can end a payment of
 * another entry object.
 */
#include "Checkout/ServiceListRequest.h"

#include <functional>
#include <utility>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Model/Service/PaymentRequestManager.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/View.h>
#include <obrix/Platform/UI/ViewController.h>

#include "Checkout/OfferedServices.h"
#include "Checkout/Payment.h"
#include "CustomView/LoadingView.h"
#include "Model/Service/PaymentManager.h"
#include "Model/Service/SessionSetupError.h"
#include "Util/Util.h"

namespace obrix {

using platform::MainQueue;

void ServiceListRequest::send(PaymentRequestManager& entry, const std::optional<std::string>& apiKey,
                              const std::shared_ptr<PaymentRequest>& paymentRequest,
                              std::shared_ptr<platform::ViewController> viewController) {
    if (auto payment = open(entry, apiKey, paymentRequest, std::move(viewController))) fetch(entry, payment);
}

std::shared_ptr<Payment> ServiceListRequest::open(PaymentRequestManager& entry,
                                                  const std::optional<std::string>& apiKey,
                                                  const std::shared_ptr<PaymentRequest>& paymentRequest,
                                                  std::shared_ptr<platform::ViewController> viewController) {
    // The new payment does not exist yet at these points, so failures go to the entry object
    // directly and the null result stops send().
    auto fails = [&entry](std::shared_ptr<QUARNError> failure) {
        entry.reportFailure(std::move(failure));
        return std::shared_ptr<Payment>();
    };
    if (!apiKey || apiKey->empty())
        return fails(tableError(StageEntry::RequestCheck, ActionEntry::One, ErrorEntry::MissingInput));
    auto& stored = entry.viewController_;
    stored = std::move(viewController);
    originalSize = stored ? static_cast<std::int32_t>(stored->view()->subviews().size()) : 0;
    if (!stored) return fails(Payment::openingError(ErrorEntry::MissingInput));
    if (!Util::isConnected()) return fails(Payment::openingError(ErrorEntry::NoConnection));

    // The new session replaces the one of any payment still under way: that payment ends now, once.
    if (auto superseded = Payment::current(); superseded && superseded->open()) {
        // The older payment ends before the new session is set up, so it stays ended even if that
        // setup then fails.
        if (auto owner = superseded->owner.lock()) {
            owner->failPayment(superseded, Payment::openingError(ErrorEntry::MissingInput));
        } else {
            // With its owner gone there is nobody to report to; marking the stage makes later
            // answers for it be dropped.
            superseded->stage = Payment::Stage::Ended;
        }
    }
    try {
        PaymentManager::sharedInstance()->setCheckOutInfoWithApiKey(
            apiKey, paymentRequest ? paymentRequest->hmac() : std::nullopt,
            paymentRequest ? paymentRequest->txnReq() : std::nullopt);
    } catch (const SessionSetupError&) {
        return fails(Payment::openingError(ErrorEntry::MissingInput));
    }

    auto self = entry.weak_from_this().lock();
    auto payment = std::make_shared<Payment>();
    payment->owner = self;
    // This makes a cycle, entry object to payment_ to hold and back, which keeps both alive until
    // Payment::end() moves the hold out.
    payment->hold = self;
    payment->merchantView = stored->view();
    entry.payment_ = payment;
    Payment::current() = payment;
    return payment;
}

void ServiceListRequest::fetch(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment) {
    // The overlay belongs to this payment: both handlers end it, after it was made.
    std::weak_ptr<Payment> weakPayment = payment;
    MainQueue::async([weakPayment, base = entry.viewController_] {
        auto payment = weakPayment.lock();
        // A payment superseded before this block runs gets no overlay.
        if (!payment || payment->stage != Payment::Stage::Fetching) return;
        payment->overlay = std::make_shared<LoadingView>(base);
        payment->added.push_back(payment->overlay->view());
        payment->overlay->startAnimate();
    });
    // The handlers run on the gateway's queue: they only hand over to the main queue, holding nothing
    // that the main thread owns.
    std::weak_ptr<PaymentRequestManager> owner = entry.weak_from_this();
    auto onMain = [weakPayment, owner](std::function<void(PaymentRequestManager&, const std::shared_ptr<Payment>&)> step) {
        MainQueue::async([weakPayment, owner, step = std::move(step)] {
            auto payment = weakPayment.lock();
            // The strong reference lasts through the step, so ending the payment and dropping its
            // hold cannot destroy the entry object midway.
            auto self = owner.lock();
            if (!payment || !self) return;
            // Precedes the stage test, so the overlay goes whatever the stage.
            payment->stopOverlay();
            // An answer for a payment that has ended already reaches nobody.
            if (payment->stage != Payment::Stage::Fetching) return;
            step(*self, payment);
        });
    };
    PaymentManager::sharedInstance()->getPaymentServiceWithSuccess(
        [onMain](std::shared_ptr<PaymentSchemeList> list) {
            onMain([list](PaymentRequestManager& self, const std::shared_ptr<Payment>& payment) {
                onServiceList(self, payment, list);
            });
        },
        [onMain](std::shared_ptr<QUARNError> failure) {
            onMain([failure](PaymentRequestManager& self, const std::shared_ptr<Payment>& payment) {
                self.failPayment(payment, failure);
            });
        });
}

void ServiceListRequest::onServiceList(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment,
                                       const std::shared_ptr<PaymentSchemeList>& list) {
    if (!list || list->empty()) return entry.failPayment(payment, Payment::openingError(ErrorEntry::NoPaymentService));
    auto merged = OfferedServices::merged(*list);
    auto& offered = entry.availableSchemes_;
    // Cleared and refilled in place, as the chooser is given this same list object.
    offered->clear();
    for (auto& scheme : merged) offered->push_back(std::move(scheme));
    // Reached with a list of nothing but null entries, which merged() skips.
    if (offered->empty()) return entry.failPayment(payment, Payment::openingError(ErrorEntry::NoPaymentService));
    payment->stage = Payment::Stage::Choosing;
    // The count is the gateway's, before merging: two card schemes merge into one entry yet still
    // bring up the chooser. With a count of 1 the entry is not null, or the merged list would have
    // been empty above.
    if (list->size() == 1) {
        auto self = entry.shared_from_this();
        std::weak_ptr<Payment> weakPayment = payment;
        // A newer send may run before this block does, so it takes effect only if this payment is
        // still the entry object's current one and still choosing.
        MainQueue::async([self, weakPayment, scheme = list->front()] {
            auto payment = weakPayment.lock();
            if (payment && payment == self->payment_ && payment->stage == Payment::Stage::Choosing)
                self->onPaymentSelected(scheme);
        });
        return;
    }
    entry.showPaymentSelectionDialog();
}

}  // namespace obrix
