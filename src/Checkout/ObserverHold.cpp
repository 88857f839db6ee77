/*
 * Ties a main-queue observer to a shared hold rather than to the road itself: the block keeps the
 * hold alive and looks up its road at each delivery, so forget() silences it at once.
 */
#include "Checkout/ObserverHold.h"

#include "Checkout/WalletReturn.h"
#include "Checkout/WalletRoad.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"

namespace obrix {

std::shared_ptr<platform::NotificationObserver> ObserverHold::observe(const std::shared_ptr<ObserverHold>& hold) {
    return platform::NotificationCenter::defaultCenter()->addObserverForName(
        WalletReturn::notificationName(), nullptr, platform::OperationQueue::mainQueue(),
        [hold](const std::shared_ptr<platform::Notification>& notification) {
            if (hold->road_) hold->road_->onNotification(notification);
        });
}

}  // namespace obrix
