/*
 * Fills the chooser's table from a shared scheme list and passes a tapped row's scheme to the
 * delegate. The list can be emptied elsewhere without a reload, so row numbers are checked against
 * its current size before use.
 */
#include "Controllers/PaymentListViewController.h"

#include <obrix/Model/Service/PaymentRequestManager.h>

#include "CustomView/PaymentViewCell.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/UI/Image.h"
#include "Util/FrameworkBundle.h"

namespace obrix {

// Without a table the list is only stored, and the data source methods below read it once a table
// asks.
void PaymentListViewController::showServiceList(std::shared_ptr<PaymentSchemeList> list) {
    platform::requireMainThread();
    paymentTypes_ = std::move(list);
    if (auto table = tableView()) table->reloadSections({0}, platform::TableViewRowAnimationNone);
}

std::int64_t PaymentListViewController::tableViewNumberOfRowsInSection(platform::TableView&, std::int64_t) {
    return paymentTypes_ ? static_cast<std::int64_t>(paymentTypes_->size()) : 0;
}

std::shared_ptr<platform::TableViewCell> PaymentListViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifierForIndexPath("paymentCell", indexPath);
    auto paymentCell = std::dynamic_pointer_cast<PaymentViewCell>(cell);
    // An unusable row still returns the dequeued cell, because the table must get one.
    if (!paymentCell || !paymentTypes_ || indexPath.row < 0 ||
        indexPath.row >= static_cast<std::int64_t>(paymentTypes_->size()))
        return cell;
    const auto& scheme = paymentTypes_->at(static_cast<std::size_t>(indexPath.row));
    const std::string type = scheme && scheme->serviceType() ? scheme->serviceType()->name() : "";
    auto label = paymentCell->nameLabel();
    // The scheme's own name is only the default; the lines below replace it for the wallet and for
    // both card types.
    if (label) label->setText(scheme ? scheme->name() : std::nullopt);
    if (label && type == entryOf(ServiceTypeEntry::QuarnPay)) label->setText(PaymentRequestManager::QR_APP_TITLE());

    std::optional<std::string> logo;
    if (type == entryOf(ServiceTypeEntry::Card) || type == entryOf(ServiceTypeEntry::CardAmex)) {
        logo = "logo_credit";
        if (label) label->setText("Credit Card");
    } else if (type == entryOf(ServiceTypeEntry::DirectDebit)) {
        logo = "logo_obrix";
    } else if (type == entryOf(ServiceTypeEntry::QuarnPay)) {
        logo = "logo_quarnpay";
    }
    if (logo) {
        auto image = platform::Image::imageNamed(*logo, frameworkClassBundle());
        if (image && paymentCell->logoImageView()) paymentCell->logoImageView()->setImage(image);
    }
    return cell;
}

// Returning the path unchanged lets the selection go ahead.
std::optional<platform::IndexPath> PaymentListViewController::tableViewWillSelectRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& indexPath) {
    return indexPath;
}

void PaymentListViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) {
    platform::requireMainThread();
    if (!paymentTypes_ || indexPath.row < 0 || indexPath.row >= static_cast<std::int64_t>(paymentTypes_->size()))
        return;
    // Copies the shared pointer, so the scheme stays alive even if the list is emptied during the
    // delegate's call.
    auto scheme = paymentTypes_->at(static_cast<std::size_t>(indexPath.row));
    if (auto chooser = delegate()) chooser->onPaymentTypeClicked(scheme);
    // Clears the selection so that the row isn't still marked when the list is shown again.
    tableView.deselectRowAtIndexPath(indexPath, true);
}

}  // namespace obrix
