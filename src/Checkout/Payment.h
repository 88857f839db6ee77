#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace obrix {

namespace platform {
class View;
class ViewController;
}  // namespace platform

enum class ErrorEntry : std::size_t;
class LoadingView;
class PaymentModalViewController;
class PaymentRequestManager;
class QUARNError;

// One send's course, from its open session to its one outcome: fetching the services, choosing, one road,
// ended. Main thread only.
class Payment {
public:
    enum class Stage { Fetching, Choosing, Road, Ended };

    // The payment whose session is current in the process: a newer send anywhere replaces it.
    static std::shared_ptr<Payment>& current();
    // The payment the chooser shows for.
    static std::weak_ptr<Payment>& shownInChooser();
    // A payment that cannot be opened or go on: (2100, 1, error).
    static std::shared_ptr<QUARNError> openingError(ErrorEntry error);

    bool open() const { return stage != Stage::Ended; }
    // Hides the service-list overlay, whose view stays until the clean-up, and lets go of it.
    void stopOverlay();
    // Its one ending: the overlay stops and the hold goes. Letting go of the hold may release the entry
    // object, which the caller keeps alive meanwhile.
    void end();

    Stage stage = Stage::Fetching;
    std::weak_ptr<PaymentRequestManager> owner;
    // Keeps the entry object alive while nothing else may: the service list and the chooser hold it weakly.
    std::shared_ptr<PaymentRequestManager> hold;
    std::weak_ptr<platform::View> merchantView;
    std::shared_ptr<LoadingView> overlay;                // the service-list overlay until it stops
    std::vector<std::weak_ptr<platform::View>> added;    // views laid on the merchant's view
    std::weak_ptr<PaymentModalViewController> chooser;   // the chooser shown for this payment
    std::weak_ptr<platform::ViewController> page;        // the road's page presented for this payment
};

}  // namespace obrix
