/*
 * Declares the table controller that shows the payment schemes and reports taps. The chooser hands
 * it a list through showServiceList, the table then pulls rows from that list, and a selected row
 * goes back through the delegate.
 */
#pragma once

#include <memory>

#include <obrix/Model/Service/PaymentScheme.h>

#include "Controllers/PaymentListViewDelegate.h"
#include "Platform/UI/TableViewController.h"

namespace obrix {

// The chooser's list of payment services: one section, one row a scheme. Main thread only.
class PaymentListViewController : public platform::TableViewController {
public:
    // Deliberately empty, so the base class's version does not run.
    void viewDidLoad() override {}

    // Shows this very list (not a copy) and reloads section 0 without row animation.
    void showServiceList(std::shared_ptr<PaymentSchemeList> list);

    std::int64_t tableViewNumberOfRowsInSection(platform::TableView& tableView, std::int64_t section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                            const platform::IndexPath& indexPath) override;
    std::optional<platform::IndexPath> tableViewWillSelectRowAtIndexPath(platform::TableView& tableView,
                                                                         const platform::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    // Null when no delegate was set or it no longer exists, so test the result before use.
    std::shared_ptr<PaymentListViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PaymentListViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<PaymentSchemeList>& paymentTypes() const { return paymentTypes_; }
    // Only swaps the pointer; the table shows the new list after its next reload.
    void setPaymentTypes(std::shared_ptr<PaymentSchemeList> list) { paymentTypes_ = std::move(list); }

private:
    // Weak, as the chooser holds this controller and sets itself as the delegate.
    std::weak_ptr<PaymentListViewDelegate> delegate_;
    std::shared_ptr<PaymentSchemeList> paymentTypes_;
};

}  // namespace obrix
