#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <obrix/Platform/UI/View.h>

#include "Platform/UI/IndexPath.h"
#include "Platform/UI/TableViewCell.h"

namespace obrix::platform {

class TableView;

enum TableViewStyle : std::int32_t {
    TableViewStylePlain = 0,
    TableViewStyleGrouped = 1,
};

enum TableViewRowAnimation : std::int32_t {
    TableViewRowAnimationFade = 0,
    TableViewRowAnimationRight = 1,
    TableViewRowAnimationLeft = 2,
    TableViewRowAnimationTop = 3,
    TableViewRowAnimationBottom = 4,
    TableViewRowAnimationNone = 5,
    TableViewRowAnimationMiddle = 6,
    TableViewRowAnimationAutomatic = 100,
};

enum TableViewScrollPosition : std::int32_t {
    TableViewScrollPositionNone = 0,
    TableViewScrollPositionTop = 1,
    TableViewScrollPositionMiddle = 2,
    TableViewScrollPositionBottom = 3,
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual std::int64_t numberOfSectionsInTableView(TableView&) { return 1; }
    virtual std::int64_t tableViewNumberOfRowsInSection(TableView& tableView, std::int64_t section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                          const IndexPath& indexPath) = 0;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // The row to select instead, or nothing to select none.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
    // A row height; negative for the table's rowHeight.
    virtual double tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) { return -1; }
};

// Rows of cells from a data source, stacked top to bottom, with prototype cells dequeued by reuse identifier.
// The data is loaded on the first use (entering a window, a count or cell query, a tap) and on reloads; every
// row gets a cell. A tap on a row asks the delegate (will-select), selects it and tells the delegate
// (did-select); programmatic selection tells nobody, as on the platform.
class TableView : public View {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;

    TableView();
    TableView(Rect frame, TableViewStyle style);

    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TableViewDelegate>& delegate) { delegate_ = delegate; }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }

    // A prototype cell of the scene: the factory makes a cell with its outlets connected.
    void registerPrototypeCell(const std::string& reuseIdentifier, CellFactory factory);
    // A reusable cell of that identifier, or a new one from its prototype; nothing for an unknown identifier.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier);
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifierForIndexPath(const std::string& reuseIdentifier,
                                                                               const IndexPath& indexPath);

    void reloadData();
    void reloadSections(const std::vector<std::int64_t>& sections, TableViewRowAnimation animation);
    struct Reload {
        std::optional<std::vector<std::int64_t>> sections;  // absent for reloadData
        TableViewRowAnimation animation = TableViewRowAnimationNone;
    };
    // The latest reload asked for, and how many there were: for tests of the callers.
    const std::optional<Reload>& lastReload() const { return lastReload_; }
    std::size_t reloadCount() const { return reloadCount_; }

    std::int64_t numberOfSections();
    std::int64_t numberOfRowsInSection(std::int64_t section);
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const std::shared_ptr<TableViewCell>& cell);
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                              TableViewScrollPosition scrollPosition);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    bool handleTap(Point pointInWindow) override;
    void layoutSubviews() override;

protected:
    void didMoveToWindow() override;

private:
    struct Row {
        IndexPath indexPath;
        Rect frame;
        std::shared_ptr<TableViewCell> cell;
    };
    void loadIfNeeded();
    void rebuild();
    // The view that a tap at this point of the root's coordinates hits.
    std::shared_ptr<View> hitViewAt(Point pointInWindow) const;

    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    bool allowsSelection_ = true;
    bool loaded_ = false;
    bool loading_ = false;
    std::vector<Row> rows_;
    std::vector<std::int64_t> sectionCounts_;
    std::optional<IndexPath> selected_;
    std::map<std::string, CellFactory> prototypes_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
    std::optional<Reload> lastReload_;
    std::size_t reloadCount_ = 0;
};

}  // namespace obrix::platform
