/*
 * Checks that a table builds its rows from a data source, reuses cells on reload and reports taps
 * to its delegate. A list controller acts as both data source and delegate and logs the selection
 * calls, and a scene shows it in a window so that taps go through real hit testing. Rows are 44
 * high, so a test aims at a row with y = 44 * row + 22. Names must be changed before a reload,
 * because the list answers from its current state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/UI/Window.h>

#include "Platform/UI/Label.h"
#include "Platform/UI/TableViewController.h"

namespace obrix::platform {
namespace {

// Counts the lifecycle calls it receives, so tests can tell a newly built cell from one handed out
// again.
class Cell : public TableViewCell {
public:
    std::shared_ptr<Label> nameLabel = std::make_shared<Label>(Rect(0, 0, 200, 44));
    int awoken = 0;
    int reused = 0;
    // Members are initialised before the constructor body runs, so the label exists by the time it
    // is added.
    Cell() { contentView()->addSubview(nameLabel); }
    void awakeFromNib() override { ++awoken; }
    void prepareForReuse() override { ++reused; }
};

// A list screen like the payment list: one section, one row per name.
class List : public TableViewController {
public:
    std::vector<std::string> names;
    std::vector<std::string> events;
    // The row that will-select returns in place of the tapped one; empty means the tapped row is
    // kept.
    std::optional<IndexPath> redirect;
    bool refuse = false;

    std::int64_t tableViewNumberOfRowsInSection(TableView&, std::int64_t) override {
        return static_cast<std::int64_t>(names.size());
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override {
        // The cast gives null for a null result or another cell type, and the label is then left
        // alone. A row outside names makes at() throw, so a table asking for rows beyond the count
        // is noticed.
        auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCellWithIdentifierForIndexPath("paymentCell", indexPath));
        if (cell) cell->nameLabel->setText(names.at(static_cast<std::size_t>(indexPath.row)));
        return cell;
    }
    // Logs the tapped row before deciding, so a refusal still leaves a "will" entry. Refusing is
    // checked first and wins over a redirect. A tap on row 1 with a redirect to row 0 logs "will
    // [0, 1]" here and "did [0, 0]" in the next callback.
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        events.push_back("will " + indexPath.description());
        if (refuse) return std::nullopt;
        return redirect ? redirect : indexPath;
    }
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) override {
        events.push_back("did " + indexPath.description());
        // Deselecting at once means no row stays selected after a tap, which the tap test relies
        // on.
        table.deselectRowAtIndexPath(indexPath, true);
    }
};

struct ListScene {
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<List> list = std::make_shared<List>();
    // Names and loader are set before the window receives the controller, so the table finds its
    // rows and cell prototype whenever the view is loaded.
    ListScene(std::vector<std::string> names) {
        list->names = std::move(names);
        list->setViewLoader([](ViewController& vc) {
            auto table = std::make_shared<TableView>(Rect(0, 0, 375, 667), TableViewStylePlain);
            // The factory makes a new cell at each call, so cells do not share a label or
            // counters.
            table->registerPrototypeCell("paymentCell", [] { return std::make_shared<Cell>(); });
            vc.setView(table);
        });
        window->setRootViewController(list);
        window->makeKeyAndVisible();
    }
    std::shared_ptr<TableView> table() { return list->tableView(); }
    // Returns null when the table has no cell for the row; the cast passes null through.
    std::shared_ptr<Cell> cell(std::int64_t row) {
        return std::dynamic_pointer_cast<Cell>(table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0)));
    }
};

TEST(TableView, RowsComeFromTheDataSourceInOrder) {
    ListScene scene({"Credit Card", "Direct Debit", "QuarnPay"});
    auto table = scene.table();
    // The scene never sets a data source, so the table must have been connected to its controller
    // during loading.
    EXPECT_EQ(table->dataSource(), scene.list);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    for (std::int64_t row = 0; row < 3; ++row) {
        auto cell = scene.cell(row);
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->nameLabel->text(), scene.list->names[static_cast<std::size_t>(row)]);
        // The top of row 2 is at 88, and the width is that of the table.
        EXPECT_EQ(cell->frame(), Rect(0, 44.0 * static_cast<double>(row), 375, 44));
        EXPECT_EQ(cell->awoken, 1);
        EXPECT_EQ(cell->reuseIdentifier(), std::string("paymentCell"));
    }
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("noSuchCell"), nullptr);
}

TEST(TableView, ReloadingASectionReusesCellsAndIsRecorded) {
    ListScene scene({"a", "b"});
    auto table = scene.table();
    // Keeps the old cell of row 0 alive, so its reuse count can be read after the reload.
    auto first = scene.cell(0);
    scene.list->names = {"x"};
    table->reloadSections({0}, TableViewRowAnimationNone);
    ASSERT_TRUE(table->lastReload());
    EXPECT_EQ(table->lastReload()->sections, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(table->lastReload()->animation, TableViewRowAnimationNone);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    auto reloaded = scene.cell(0);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->nameLabel->text(), std::string("x"));
    // If both pointers named the same cell, its count would be added twice and the sum would be
    // even. A sum of 1 means two different cells, one of which was prepared for reuse exactly
    // once.
    EXPECT_EQ(reloaded->reused + first->reused, 1) << "a cell of the pool was handed out again";
    EXPECT_EQ(scene.cell(1), nullptr);
    scene.list->names.clear();
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    // A full reload is recorded too, but without a section list, which tells it apart from
    // reloading section 0.
    EXPECT_FALSE(table->lastReload()->sections);
}

TEST(TableView, ATapOnARowSelectsItThroughTheDelegate) {
    struct Case {
        const char* name;
        std::function<void(ListScene&)> setup;
        std::int64_t tappedRow;
        std::vector<std::string> events;
    };
    // The two rows end at y = 88, while a tap on row 5 lands at y = 242, still inside the table
    // but on no row. That case and the one with selection off expect an empty log, so not even
    // will-select may be asked.
    const std::vector<Case> cases = {
        {"a row is selected and the delegate told", [](ListScene&) {}, 1, {"will [0, 1]", "did [0, 1]"}},
        {"will-select may pick another row", [](ListScene& s) { s.list->redirect = IndexPath{0, 0}; }, 1,
         {"will [0, 1]", "did [0, 0]"}},
        {"will-select may refuse", [](ListScene& s) { s.list->refuse = true; }, 1, {"will [0, 1]"}},
        {"below the last row nothing happens", [](ListScene&) {}, 5, {}},
        {"no selection allowed", [](ListScene& s) { s.table()->setAllowsSelection(false); }, 0, {}},
    };
    for (const auto& c : cases) {
        // Every case gets a new scene, so logs, redirects and selection settings do not carry
        // over.
        ListScene scene({"a", "b"});
        c.setup(scene);
        scene.window->tapAtPoint({100, 44.0 * static_cast<double>(c.tappedRow) + 22});
        EXPECT_EQ(scene.list->events, c.events) << c.name;
        EXPECT_FALSE(scene.table()->indexPathForSelectedRow()) << c.name << ": the delegate deselected the row";
    }
}

TEST(TableView, ProgrammaticSelectionTellsNobody) {
    ListScene scene({"a", "b"});
    auto table = scene.table();
    // Selecting from code changes the same state as a tap but skips both delegate callbacks; the
    // empty log at the end confirms it.
    table->selectRowAtIndexPath(IndexPath{0, 1}, false, TableViewScrollPositionNone);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(scene.cell(1)->isSelected());
    table->deselectRowAtIndexPath(IndexPath{0, 1}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_FALSE(scene.cell(1)->isSelected());
    // Row 9 of two is ignored without an error, and nothing becomes selected.
    table->selectRowAtIndexPath(IndexPath{0, 9}, false, TableViewScrollPositionNone);
    EXPECT_FALSE(table->indexPathForSelectedRow()) << "a row that does not exist";
    EXPECT_TRUE(scene.list->events.empty());
}

TEST(TableView, ADataSourceThatWentAwayGivesNoRows) {
    auto table = std::make_shared<TableView>();
    {
        // The list lives only in this block. The table must not keep it alive, and must cope with
        // a data source that has been destroyed.
        auto list = std::make_shared<List>();
        list->names = {"a"};
        table->setDataSource(list);
        table->registerPrototypeCell("paymentCell", [] { return std::make_shared<Cell>(); });
        EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    }
    // The count of 1 obtained earlier must not survive the reload.
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
}

TEST(TableView, OnlyATapOnARowsOwnCellSelectsIt) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<View>(ListScene&)> layOver;  // what lies over the rows, if anything
        std::vector<std::string> events;
    };
    // The tap lands at (100, 66), the middle of row 1. A view on top that accepts touches takes
    // the tap even though the row lies below it; one that is hidden or has interaction off lets it
    // through.
    const std::vector<Case> cases = {
        {"nothing over the rows", [](ListScene&) { return std::shared_ptr<View>(); }, {"will [0, 1]", "did [0, 1]"}},
        {"an overlay over the whole table",
         [](ListScene& s) {
             auto overlay = std::make_shared<View>(s.table()->bounds());
             s.table()->addSubview(overlay);
             return overlay;
         },
         {}},
        {"another screen's view with a label in it",
         [](ListScene& s) {
             // The view starts at y = 40, so the tap hits its local y = 26, inside the label. The
             // label passes the touch to its parent, which must keep it from reaching the row.
             auto screen = std::make_shared<View>(Rect(0, 40, 375, 300));
             screen->addSubview(std::make_shared<Label>(Rect(0, 0, 375, 60)));  // labels take no touches
             s.table()->addSubview(screen);
             return screen;
         },
         {}},
        {"a view that takes no touches lets the row have it",
         [](ListScene& s) {
             auto glass = std::make_shared<View>(s.table()->bounds());
             glass->setUserInteractionEnabled(false);
             s.table()->addSubview(glass);
             return glass;
         },
         {"will [0, 1]", "did [0, 1]"}},
        {"a hidden overlay lets the row have it",
         [](ListScene& s) {
             auto overlay = std::make_shared<View>(s.table()->bounds());
             overlay->setHidden(true);
             s.table()->addSubview(overlay);
             return overlay;
         },
         {"will [0, 1]", "did [0, 1]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListScene scene({"a", "b", "c"});
        // The table consults its data source before anything is laid over it, so the added view
        // comes after the rows have been asked for.
        scene.table()->numberOfRowsInSection(0);
        c.layOver(scene);
        scene.window->tapAtPoint({100, 44.0 + 22});
        EXPECT_EQ(scene.list->events, c.events);
    }
}

TEST(TableView, CellsFollowTheTablesWidth) {
    ListScene scene({"a", "b"});
    scene.table()->numberOfRowsInSection(0);
    scene.table()->setFrame(Rect(0, 0, 1280, 800));
    // Applies the pending layout now, so the new frames can be read. The width grows from 375 to
    // 1280 for both cell and content view, while the row height and position stay the same.
    scene.table()->layoutIfNeeded();
    EXPECT_EQ(scene.cell(1)->frame(), Rect(0, 44, 1280, 44));
    EXPECT_EQ(scene.cell(1)->contentView()->frame(), Rect(0, 0, 1280, 44));
}

}  // namespace
}  // namespace obrix::platform
