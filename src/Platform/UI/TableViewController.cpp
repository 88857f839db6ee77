/*
 * Makes a table the controller's view and offers the controller itself as data source and
 * delegate.
 */
#include "Platform/UI/TableViewController.h"

namespace obrix::platform {

std::shared_ptr<TableView> TableViewController::tableView() { return std::dynamic_pointer_cast<TableView>(view()); }

void TableViewController::setTableView(const std::shared_ptr<TableView>& tableView) {
    setView(tableView);
    if (!tableView) return;
    if (auto self = sharedAs<TableViewController>()) {
        // Fills only the empty roles, so a source or delegate connected earlier keeps its place.
        if (!tableView->dataSource()) tableView->setDataSource(self);
        if (!tableView->delegate()) tableView->setDelegate(self);
    }
}

void TableViewController::loadView() {
    ViewController::loadView();
    auto table = std::dynamic_pointer_cast<TableView>(viewIfLoaded());
    // Used when the base loader left no view, or one that is no table.
    if (!table) table = std::make_shared<TableView>(Rect(0, 0, 375, 667), style_);
    setTableView(table);
}

}  // namespace obrix::platform
