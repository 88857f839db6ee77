/*
 * Opens the card form or the bank pages as a full-screen scene over the merchant's controller.
 * Both roads first call removeResource(), then reach present(), the card road at once and the
 * debit road after the gateway's answer. present() makes the scene, fills it through the callback,
 * records it in the payment and queues its presentation; without a scene it fails the payment
 * instead.
 */
#include "Checkout/PageRoads.h"

#include <optional>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Model/Service/PaymentRequestManager.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/ViewController.h>

#include "Checkout/MainStoryboard.h"
#include "Checkout/PageReport.h"
#include "Checkout/Payment.h"
#include "Controllers/CardInputViewController.h"
#include "Controllers/DebitViewController.h"
#include "Model/Service/PaymentManager.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"

namespace obrix {

using platform::MainQueue;

namespace {

// The page of a navigation scene, when it is of the road's kind.
template <class Page>
std::shared_ptr<Page> topPage(platform::ViewController& scene) {
    // Yields null for a scene that is no navigation controller or has another kind of page on top;
    // the callers then leave the scene unfilled.
    auto navigation = dynamic_cast<platform::NavigationController*>(&scene);
    return navigation ? std::dynamic_pointer_cast<Page>(navigation->topViewController()) : nullptr;
}

}  // namespace

void PageRoads::present(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment,
                        const std::string& identifier,
                        const std::function<void(platform::ViewController&)>& configure) {
    auto storyboard = MainStoryboard::load(entry.storyboard_, MainStoryboard::Lookup::ByClasses);
    auto page = storyboard ? storyboard->instantiateViewControllerWithIdentifier(identifier) : nullptr;
    if (!page) {
        // Without its scenes the road's page cannot be shown (a single service skips the chooser, which
        // would have said so first): the payment ends as the chooser's would.
        entry.failPayment(payment, Payment::openingError(ErrorEntry::MissingInput));
        return;
    }
    if (configure) configure(*page);
    // Held weakly there; the queued block below keeps the page alive until it is presented.
    if (payment) payment->page = page;
    page->setModalTransitionStyle(platform::ModalTransitionStyleCoverVertical);
    page->setModalPresentationStyle(platform::ModalPresentationStyleFullScreen);
    // The presenter is copied now, so a later send that stores another controller does not move
    // this page to it.
    MainQueue::async([presenter = entry.viewController_, page] {
        if (presenter) presenter->presentViewController(page, true, [] {});
    });
}

void PageRoads::startCard(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment,
                          const std::shared_ptr<PaymentScheme>& scheme) {
    entry.removeResource();
    // present() runs this callback before it returns, so the arguments can be captured by
    // reference.
    present(entry, payment, "cardInputPage", [&](platform::ViewController& scene) {
        auto form = topPage<CardInputViewController>(scene);
        if (!form) return;
        form->setPaymentType(scheme);
        form->setPaymentDelegate(entry.paymentDelegate_);
        form->setModalViewDelegate(PageReport::forPage(entry, payment));
    });
}

void PageRoads::startDirectDebit(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment,
                                 const std::shared_ptr<PaymentScheme>& scheme) {
    entry.removeResource();
    // The handlers hold the entry object weakly and the payment strongly; if the entry object is
    // gone when the answer comes, both do nothing.
    std::weak_ptr<PaymentRequestManager> weak = entry.shared_from_this();
    PaymentManager::sharedInstance()->makeDebitPayment(
        scheme,
        [weak, payment](std::optional<std::string> txnRand) {
            auto owner = weak.lock();
            if (!owner) return;
            present(*owner, payment, "directDebitPage", [&](platform::ViewController& scene) {
                auto page = topPage<DebitViewController>(scene);
                if (!page) return;
                page->setModalViewDelegate(PageReport::forPage(*owner, payment));
                page->setTxnRand(txnRand);
            });
        },
        [weak, payment](std::shared_ptr<QUARNError> failure) {
            // Nobody else would hear of it: the chooser is gone and the observer dropped.
            if (auto owner = weak.lock()) {
                // Going through failPayment() ends the payment; a debit started outside a payment
                // has nothing to end, so its failure is just reported.
                if (payment) owner->failPayment(payment, failure);
                else owner->reportFailure(failure);
            }
        });
}

}  // namespace obrix
