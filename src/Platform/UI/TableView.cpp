/*
 * Shows a data source's rows as a vertical run of cells, all built at once rather than as they
 * scroll into view. The rows are loaded lazily, on entering a window or at the first query that
 * needs them, and rebuild is the one place that makes them, recycling cells through pools kept by
 * reuse identifier. Queries then search the resulting row list, and taps go through it to the
 * selection and the delegate. The selection is an index path, so it outlives the cells and is
 * applied again after a reload.
 */
#include "Platform/UI/TableView.h"

#include <algorithm>

namespace obrix::platform {

TableView::TableView() : TableView(Rect(0, 0, 375, 667), TableViewStylePlain) {}

TableView::TableView(Rect frame, TableViewStyle) : View(frame) {}

void TableView::setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    // Nothing is fetched yet; the next load asks the new source.
    loaded_ = false;
}

void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    setNeedsLayout();
}

void TableView::registerPrototypeCell(const std::string& reuseIdentifier, CellFactory factory) {
    prototypes_[reuseIdentifier] = std::move(factory);
}

// Takes a pooled cell if there is one, otherwise makes one from the registered prototype. A
// recycled cell is deselected and gets prepareForReuse; a new one gets awakeFromNib instead. Null
// when there is neither a pooled cell nor a usable prototype.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier) {
    auto& pool = reusePool_[reuseIdentifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->setSelected(false);
        cell->prepareForReuse();
        return cell;
    }
    auto prototype = prototypes_.find(reuseIdentifier);
    if (prototype == prototypes_.end() || !prototype->second) return nullptr;
    auto cell = prototype->second();
    if (!cell) return nullptr;
    // Set before awakeFromNib, and needed by rebuild, which can pool only cells that carry an
    // identifier.
    cell->reuseIdentifier_ = reuseIdentifier;
    cell->awakeFromNib();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifierForIndexPath(
    const std::string& reuseIdentifier, const IndexPath&) {
    return dequeueReusableCellWithIdentifier(reuseIdentifier);
}

void TableView::reloadData() {
    lastReload_ = Reload{std::nullopt, TableViewRowAnimationNone};
    ++reloadCount_;
    rebuild();
}

// Rebuilds the whole table; the sections and the animation are only recorded in lastReload_.
void TableView::reloadSections(const std::vector<std::int64_t>& sections, TableViewRowAnimation animation) {
    lastReload_ = Reload{sections, animation};
    ++reloadCount_;
    rebuild();
}

void TableView::loadIfNeeded() {
    if (!loaded_ && !loading_) rebuild();
}

// Recycles the old cells, measures all rows, then asks for the cells. Without a data source the
// table ends up empty.
void TableView::rebuild() {
    // The data source and delegate are called below and may query or reload the table. A nested
    // rebuild would change rows_ while it is being walked, so it is ignored.
    if (loading_) return;
    loading_ = true;
    loaded_ = true;
    // Every cell goes back to its pool; the data source dequeues them again.
    for (auto& row : rows_) {
        if (!row.cell) continue;
        row.cell->removeFromSuperview();
        // A cell without an identifier is not pooled, and the table lets go of it when rows_ is
        // cleared.
        if (row.cell->reuseIdentifier_) reusePool_[*row.cell->reuseIdentifier_].push_back(row.cell);
    }
    rows_.clear();
    sectionCounts_.clear();
    auto source = dataSource_.lock();
    auto delegate = delegate_.lock();
    if (source) {
        // Negative counts are taken as zero.
        const std::int64_t sections = std::max<std::int64_t>(source->numberOfSectionsInTableView(*this), 0);
        double y = 0;
        for (std::int64_t section = 0; section < sections; ++section) {
            const std::int64_t count = std::max<std::int64_t>(source->tableViewNumberOfRowsInSection(*this, section), 0);
            sectionCounts_.push_back(count);
            for (std::int64_t r = 0; r < count; ++r) {
                IndexPath indexPath{section, r};
                double height = delegate ? delegate->tableViewHeightForRowAtIndexPath(*this, indexPath) : -1;
                // A negative height from the delegate stands for the table's own row height. With
                // rowHeight_ 40 and answers of 50 and -1, the rows start at 0 and 50 and the next
                // one at 90.
                if (height < 0) height = rowHeight_;
                rows_.push_back(Row{indexPath, Rect(0, y, bounds().width(), height), nullptr});
                y += height;
            }
        }
        // Cells are fetched in a second pass, so a data source that asks for counts or row
        // rectangles while making a cell finds them complete.
        for (auto& row : rows_) {
            row.cell = source->tableViewCellForRowAtIndexPath(*this, row.indexPath);
            if (!row.cell) continue;
            row.cell->setFrame(row.frame);
            row.cell->setSelected(selected_ == row.indexPath);
            addSubview(row.cell);
        }
    }
    // A selection whose row no longer exists is dropped without telling the delegate.
    if (selected_ && std::none_of(rows_.begin(), rows_.end(), [&](const Row& r) { return r.indexPath == *selected_; }))
        selected_.reset();
    loading_ = false;
}

// Only widths follow the table here; row positions and heights stay as rebuild set them.
void TableView::layoutSubviews() {
    for (auto& row : rows_) {
        row.frame.size.width = bounds().width();
        if (row.cell) row.cell->setFrame(row.frame);
    }
}

void TableView::didMoveToWindow() {
    if (window()) loadIfNeeded();
}

std::int64_t TableView::numberOfSections() {
    loadIfNeeded();
    return static_cast<std::int64_t>(sectionCounts_.size());
}

std::int64_t TableView::numberOfRowsInSection(std::int64_t section) {
    loadIfNeeded();
    if (section < 0 || section >= static_cast<std::int64_t>(sectionCounts_.size())) return 0;
    return sectionCounts_[static_cast<std::size_t>(section)];
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) {
    loadIfNeeded();
    for (const auto& row : rows_)
        if (row.indexPath == indexPath) return row.cell;
    return nullptr;
}

// Doesn't trigger a load. The null check matters because a row may have no cell, and a null
// argument would otherwise match it.
std::optional<IndexPath> TableView::indexPathForCell(const std::shared_ptr<TableViewCell>& cell) {
    for (const auto& row : rows_)
        if (cell && row.cell == cell) return row.indexPath;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
    loadIfNeeded();
    for (const auto& row : rows_)
        if (row.frame.containsPoint(point)) return row.indexPath;
    return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) {
    loadIfNeeded();
    for (const auto& row : rows_)
        if (row.indexPath == indexPath) return row.frame;
    return Rect();
}

// Moves the selection without calling the delegate. No index path, or one that names no row,
// leaves nothing selected.
void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition) {
    loadIfNeeded();
    if (selected_)
        if (auto cell = cellForRowAtIndexPath(*selected_)) cell->setSelectedAnimated(false, animated);
    selected_.reset();
    if (!indexPath) return;
    auto cell = cellForRowAtIndexPath(*indexPath);
    // Existence is checked apart from the cell, so a row for which the data source gave no cell
    // can still be selected.
    bool exists = std::any_of(rows_.begin(), rows_.end(), [&](const Row& r) { return r.indexPath == *indexPath; });
    if (!exists) return;
    selected_ = indexPath;
    if (cell) cell->setSelectedAnimated(true, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    if (selected_ != indexPath) return;
    selected_.reset();
    if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelectedAnimated(false, animated);
}

// Hit-tests from the topmost ancestor, not from the table, so that views outside the table that
// cover it are found too.
std::shared_ptr<View> TableView::hitViewAt(Point pointInWindow) const {
    const View* root = this;
    while (root->superview()) root = root->superview().get();
    return const_cast<View*>(root)->hitTest(pointInWindow);
}

bool TableView::handleTap(Point pointInWindow) {
    loadIfNeeded();
    // Holds the table alive in case a delegate callback releases the last other reference to it.
    auto keep = sharedAs<TableView>();
    // The row whose cell holds the view that was hit: a view laid over the rows (an overlay, another
    // screen's view) takes the tap for itself, and no row under it is selected.
    auto hit = hitViewAt(pointInWindow);
    std::optional<IndexPath> tapped;
    for (const auto& row : rows_)
        if (hit && row.cell && hit->isDescendantOfView(row.cell.get())) tapped = row.indexPath;
    // A tap on the table's own empty area counts as handled; one that hit some other view, or
    // nothing, does not.
    if (!tapped) return hit.get() == this;
    if (!allowsSelection_) return true;
    auto delegate = delegate_.lock();
    // The delegate may redirect the selection to another row or refuse it by returning nothing. A
    // refused tap is still handled, and the old selection stays.
    std::optional<IndexPath> target = delegate ? delegate->tableViewWillSelectRowAtIndexPath(*this, *tapped) : tapped;
    if (!target) return true;
    // With row 1 selected and row 3 tapped, row 1 is deselected and reported first, then row 3 is
    // selected and reported. Tapping the selected row again skips the deselection but still
    // reports a selection.
    if (selected_ && *selected_ != *target) {
        IndexPath previous = *selected_;
        deselectRowAtIndexPath(previous, false);
        if (delegate) delegate->tableViewDidDeselectRowAtIndexPath(*this, previous);
    }
    selectRowAtIndexPath(target, false, TableViewScrollPositionNone);
    // selected_ is empty here when the delegate's target names no existing row, and then no
    // selection is reported.
    if (delegate && selected_) delegate->tableViewDidSelectRowAtIndexPath(*this, *target);
    return true;
}

}  // namespace obrix::platform
