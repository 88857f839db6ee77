#pragma once

#include <memory>

#include <obrix/Platform/UI/ViewController.h>

#include "Platform/UI/TableView.h"

namespace obrix::platform {

// A controller whose view is a table, with itself as the table's data source and delegate.
// Without a view loader it makes a plain table; a loader that sets a TableView as the view gets the same wiring.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    TableViewController() = default;
    explicit TableViewController(TableViewStyle style) : style_(style) {}

    std::shared_ptr<TableView> tableView();
    void setTableView(const std::shared_ptr<TableView>& tableView);

    void loadView() override;

    std::int64_t tableViewNumberOfRowsInSection(TableView&, std::int64_t) override { return 0; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override {
        return nullptr;
    }

private:
    TableViewStyle style_ = TableViewStylePlain;
};

}  // namespace obrix::platform
