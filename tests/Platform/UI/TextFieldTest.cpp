/*
 * Drives text fields the way a payer would, by typing, pasting, deleting, selecting and tapping,
 * and checks text, selection, delegate calls, events and keyboard notifications. Typing into a
 * field that isn't being edited first tries to begin editing, then proposes the change to the
 * delegate and applies it if allowed. Offsets and lengths count UTF-16 units, so an emoji takes
 * two. A screen object provides the key window, since a field has to be in a window to become
 * first responder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <obrix/Platform/UI/ViewTreeDump.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/TextField.h"

namespace obrix::platform {
namespace {

// Four UTF-8 bytes for one character that takes two UTF-16 units, a surrogate pair. It shows
// whether lengths are counted in bytes, characters or units: 4, 1 or 2.
const std::string kEmoji = "\xF0\x9F\x98\x80";

// Records every proposal and answers with the given verdict.
class RecordingDelegate : public TextFieldDelegate {
public:
    bool allow = true;
    bool allowBegin = true;
    std::vector<std::string> log;

    bool textFieldShouldBeginEditing(const std::shared_ptr<TextField>&) override {
        log.push_back("begin?");
        return allowBegin;
    }
    // Always answers no, which pressReturn is expected to hand back to its caller.
    bool textFieldShouldReturn(const std::shared_ptr<TextField>&) override {
        log.push_back("return?");
        return false;
    }
    bool textFieldShouldChangeCharactersInRange(const std::shared_ptr<TextField>&, Range range,
                                                const std::string& replacement) override {
        // Written as location, length and replacement: "0,1:9" replaces one unit at the start with
        // 9, and "0,1:" with nothing after the colon is a deletion. The entry is made before the
        // verdict, so refused edits appear as well.
        log.push_back(std::to_string(range.location) + "," + std::to_string(range.length) + ":" + replacement);
        return allow;
    }
};

struct Screen {
    std::shared_ptr<Window> window = std::make_shared<Window>();
    Screen() { window->makeKeyAndVisible(); }
    // Ends editing before the window goes, so a test that leaves a field active doesn't carry its
    // editing state over into the next.
    ~Screen() { window->endEditing(true); }
    std::shared_ptr<TextField> field(Rect frame = Rect(16, 100, 200, 40)) {
        auto f = std::make_shared<TextField>(frame);
        window->addSubview(f);
        return f;
    }
};

// Empty in two cases: the field has no selection, or the selection covers text and so is no caret.
std::optional<std::int64_t> caret(const TextField& field) {
    auto range = field.selectedRange();
    if (!range || range->length != 0) return std::nullopt;
    return range->location;
}

// A payer's sequence on a plain field: each row's edits, the text and selection after them.
TEST(TextFieldTest, PayerEditsApplyAtTheSelection) {
    struct Row {
        const char* what;
        std::function<void(TextField&)> edits;
        std::string text;
        std::optional<Range> selection;
    };
    // Ranges are location and length. In "abcd", Range{1, 2} is "bc"; typing x gives "axd" with
    // the caret behind the x at 2. After "a" and an emoji the caret is at 3, and one delete moves
    // it to 1, because both halves of the pair go together. Offset 1 inside a leading emoji would
    // split the pair, so it is refused and the old selection stays. The bad byte becomes three
    // UTF-8 bytes but one unit, which puts the caret at 2.
    const std::vector<Row> rows = {
        {"typing appends at the caret", [](TextField& f) { f.typeText("ab"); f.typeText("c"); }, "abc", Range{3, 0}},
        {"typing in the middle", [](TextField& f) { f.typeText("ac"); f.selectRange(1, 0); f.typeText("b"); }, "abc",
         Range{2, 0}},
        {"typing replaces a selection", [](TextField& f) { f.typeText("abcd"); f.selectRange(1, 2); f.typeText("x"); },
         "axd", Range{2, 0}},
        {"delete takes the character before the caret",
         [](TextField& f) { f.typeText("abc"); f.selectRange(2, 0); f.deleteBackward(); }, "ac", Range{1, 0}},
        {"delete takes a selection", [](TextField& f) { f.typeText("abcd"); f.selectRange(0, 3); f.deleteBackward(); },
         "d", Range{0, 0}},
        {"delete takes a whole emoji", [&](TextField& f) { f.typeText("a" + kEmoji); f.deleteBackward(); }, "a",
         Range{1, 0}},
        {"an emoji counts two units", [&](TextField& f) { f.typeText(kEmoji); }, kEmoji, Range{2, 0}},
        {"a selection inside a pair is refused",
         [&](TextField& f) { f.typeText(kEmoji + "b"); EXPECT_FALSE(f.selectRange(1, 0)); }, kEmoji + "b", Range{3, 0}},
        {"a selection past the end is refused",
         [](TextField& f) { f.typeText("ab"); f.selectRange(0, 1); EXPECT_FALSE(f.selectRange(1, 5)); }, "ab",
         Range{0, 1}},
        {"a start past the end is refused", [](TextField& f) { f.typeText("ab"); EXPECT_FALSE(f.selectRange(9, 0)); },
         "ab", Range{2, 0}},
        {"delete in an empty field proposes nothing", [](TextField& f) { EXPECT_FALSE(f.deleteBackward()); }, "",
         Range{0, 0}},
        {"delete at the start proposes nothing",
         [](TextField& f) { f.typeText("ab"); f.selectRange(0, 0); EXPECT_FALSE(f.deleteBackward()); }, "ab",
         Range{0, 0}},
        {"paste inserts at the caret", [](TextField& f) { f.typeText("14"); f.selectRange(1, 0); f.paste("23"); },
         "1234", Range{3, 0}},
        {"an empty paste does nothing", [](TextField& f) { f.typeText("1"); EXPECT_FALSE(f.paste("")); }, "1",
         Range{1, 0}},
        {"a bad byte arrives as U+FFFD", [](TextField& f) { f.typeText("1\xFF"); }, "1\xEF\xBF\xBD", Range{2, 0}},
        {"the owner's text puts the caret at the end", [](TextField& f) { f.typeText("1"); f.setText("abc"); },
         "abc", Range{3, 0}},
        {"no text reads as the empty text", [](TextField& f) { f.typeText("1"); f.setText(std::nullopt); }, "",
         Range{0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Screen screen;
        auto field = screen.field();
        row.edits(*field);
        EXPECT_EQ(field->text(), row.text);
        EXPECT_EQ(field->selectedRange(), row.selection);
        // Whatever the edits did, the selection may not reach past the text. A missing selection
        // counts as an empty range at 0 here, as the line above has already reported it.
        EXPECT_LE(field->selectedRange().value_or(Range{}).end(), field->textLength());
    }
}

TEST(TextFieldTest, EachEditIsProposedFirstAndAppliedOnlyWhenAllowed) {
    Screen screen;
    auto field = screen.field();
    auto delegate = std::make_shared<RecordingDelegate>();
    field->setDelegate(delegate);
    // Two characters typed in one call make one proposal, preceded by the question whether editing
    // may begin. Pasting 9 over the selected 1 gives "92" with the caret at 1, and deleting then
    // takes the 9. Selecting is not proposed, so it leaves no entry.
    field->typeText("12");
    field->selectRange(0, 1);
    field->paste("9");
    field->deleteBackward();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"begin?", "0,0:12", "0,1:9", "0,1:"}));
    EXPECT_EQ(field->text(), "2");

    delegate->allow = false;
    // Editing is already under way, so the new log has no "begin?".
    delegate->log.clear();
    field->selectRange(1, 0);
    field->typeText("3");
    field->deleteBackward();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"1,0:3", "0,1:"}));
    EXPECT_EQ(field->text(), "2");
    // A refused edit must leave the caret where it was, not just the text.
    EXPECT_EQ(caret(*field), std::optional<std::int64_t>(1));
    EXPECT_FALSE(field->pressReturn());
}

TEST(TextFieldTest, AFieldThatMayNotBeginTakesNoInput) {
    Screen screen;
    auto field = screen.field();
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->allowBegin = false;
    field->setDelegate(delegate);
    EXPECT_FALSE(field->typeText("1"));
    // The tap itself may be taken or not; what matters is that it doesn't make the field first
    // responder.
    EXPECT_FALSE(screen.window->tapView(field) && field->isFirstResponder());
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->isEditing());
    // A selection can't be set either while the field is not editing, even at the valid position
    // 0.
    EXPECT_FALSE(field->setSelectedTextRange(TextRange(TextPosition(0), TextPosition(0))));
}

TEST(TextFieldTest, PositionsAreOffsetsInsideTheText) {
    Screen screen;
    auto field = screen.field();
    // Two letters and one emoji make 2 + 2 = 4 units, so 4 is the last valid position, while 5 and
    // -1 give none.
    field->typeText("ab" + kEmoji);
    const auto start = field->beginningOfDocument();
    EXPECT_EQ(field->offsetFromPosition(start, field->endOfDocument()), 4);
    EXPECT_EQ(field->positionFromPosition(start, 4), std::optional<TextPosition>(TextPosition(4)));
    EXPECT_EQ(field->positionFromPosition(start, 5), std::nullopt);
    EXPECT_EQ(field->positionFromPosition(start, -1), std::nullopt);
    // A missing end point yields no range instead of being taken as the start or end of the text.
    EXPECT_EQ(field->textRangeFromPosition(std::nullopt, start), std::nullopt);
    // Setting no selection leaves none; typing then goes to the end.
    EXPECT_TRUE(field->setSelectedTextRange(std::nullopt));
    EXPECT_EQ(field->selectedTextRange(), std::nullopt);
    field->typeText("c");
    EXPECT_EQ(field->text(), "ab" + kEmoji + "c");
}

TEST(TextFieldTest, OneFirstResponderPerWindowAndEndEditing) {
    Screen screen;
    auto a = screen.field();
    auto b = screen.field(Rect(16, 200, 200, 40));
    // Never added to a window, so there is no window in which it could become first responder.
    auto outside = std::make_shared<TextField>(Rect(0, 0, 10, 10));
    EXPECT_FALSE(outside->becomeFirstResponder());  // not on screen
    EXPECT_TRUE(screen.window->tapView(a));
    EXPECT_TRUE(a->isFirstResponder());
    // Typing starts editing in b without a tap, and that takes the role from a, which also loses
    // its selection.
    b->typeText("1");
    EXPECT_TRUE(b->isFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    EXPECT_EQ(a->selectedTextRange(), std::nullopt);
    EXPECT_EQ(screen.window->firstResponder(), b);
    EXPECT_TRUE(screen.window->endEditing(true));
    EXPECT_EQ(screen.window->firstResponder(), nullptr);
    EXPECT_EQ(b->selectedTextRange(), std::nullopt);
}

TEST(TextFieldTest, KeyboardShowsOnceAndHidesWhenEditingEnds) {
    Screen screen;
    auto toolbar = std::make_shared<Toolbar>();
    toolbar->sizeToFit();
    int done = 0;
    // The target is an empty weak pointer, and the action must run all the same. It ends editing
    // from within the tap, so the toolbar is taken off the window while its own item is being
    // handled.
    auto doneItem = std::make_shared<BarButtonItem>(BarButtonSystemItemDone, std::weak_ptr<void>(),
                                                    [&](const std::shared_ptr<Object>&) {
                                                        ++done;
                                                        screen.window->endEditing(true);
                                                    });
    // The flexible space comes first and takes up the spare width, which pushes Done away from the
    // left edge. The later tap at (2, 2) depends on that.
    toolbar->setItems({BarButtonItem::flexibleSpace(), doneItem});
    auto a = screen.field();
    auto b = screen.field(Rect(16, 200, 200, 40));
    // Both fields share one toolbar, so moving between them needs no other accessory view.
    a->setInputAccessoryView(toolbar);
    b->setInputAccessoryView(toolbar);

    std::vector<std::string> seen;
    std::vector<nlohmann::ordered_json> frames;
    // The centre is shared by the process, and the observers hold references to local variables,
    // so they must be removed before the test returns.
    auto center = NotificationCenter::defaultCenter();
    auto onShow = center->addObserverForName(KeyboardWillShowNotification, nullptr, nullptr, [&](const auto& n) {
        seen.push_back("show");
        frames.push_back(n->userInfo()->at(KeyboardFrameEndUserInfoKey));
    });
    auto onHide = center->addObserverForName(KeyboardWillHideNotification, nullptr, nullptr,
                                             [&](const auto&) { seen.push_back("hide"); });

    a->becomeFirstResponder();
    b->becomeFirstResponder();  // the keyboard stays up
    EXPECT_EQ(seen, std::vector<std::string>{"show"});
    ASSERT_EQ(frames.size(), 1u);
    // The reported height includes the accessory: 216 for the keyboard plus 44 for the toolbar,
    // 260 in total, measured up from the window's bottom edge.
    EXPECT_EQ(frames[0]["height"], 216 + 44);
    EXPECT_EQ(frames[0]["y"], screen.window->bounds().height() - 260);
    EXPECT_EQ(toolbar->superview(), screen.window);
    EXPECT_NE(viewTreeDescription(screen.window).find("Toolbar"), std::string::npos);

    // The payer taps Done on the toolbar above the keyboard.
    const auto place = toolbar->frameForItem(doneItem);
    ASSERT_TRUE(place.has_value());
    EXPECT_TRUE(screen.window->tapAtPoint(toolbar->convertPointToView({place->midX(), place->midY()}, nullptr)));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(toolbar->superview(), nullptr);
    // Tapping the flexible space sends nothing.
    a->becomeFirstResponder();
    // The toolbar takes the touch, so the call returns true, but neither the action nor the end of
    // editing follows.
    EXPECT_TRUE(screen.window->tapAtPoint(toolbar->convertPointToView({2, 2}, nullptr)));
    EXPECT_EQ(done, 1);
    a->removeFromSuperview();  // leaving the screen ends editing
    EXPECT_EQ(seen, (std::vector<std::string>{"show", "hide", "show", "hide"}));
    center->removeObserver(onShow);
    center->removeObserver(onHide);
}

TEST(TextFieldTest, EditingEventsAndADisabledField) {
    Screen screen;
    auto field = screen.field();
    std::vector<std::string> events;
    // The returned function runs long after this one has ended, so it copies the name pointer and
    // refers just to events, which outlives it.
    auto note = [&](const char* name) {
        return [&events, name](const std::shared_ptr<Object>&) { events.push_back(name); };
    };
    field->addTarget(std::weak_ptr<void>(), note("begin"), ControlEventEditingDidBegin);
    field->addTarget(std::weak_ptr<void>(), note("changed"), ControlEventEditingChanged);
    field->addTarget(std::weak_ptr<void>(), note("end"), ControlEventEditingDidEnd);
    // Gives "begin" and "changed"; setText adds nothing, the delete adds the second "changed", and
    // resigning adds "end".
    field->typeText("1");
    field->setText("12");  // the owner's text is no edit
    field->deleteBackward();
    field->resignFirstResponder();
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "changed", "changed", "end"}));

    auto disabled = screen.field(Rect(16, 300, 200, 40));
    disabled->setEnabled(false);
    EXPECT_FALSE(disabled->typeText("1"));
    // A disabled field still takes the tap instead of letting it fall through to what lies behind.
    EXPECT_TRUE(screen.window->tapView(disabled));  // taken, but no editing begins
    EXPECT_FALSE(disabled->isEditing());
    EXPECT_EQ(disabled->text(), "");
}

TEST(TextFieldTest, DumpShowsTextColourAndCaret) {
    Screen screen;
    auto field = screen.field();
    field->setPlaceholder("Card number");
    // The placeholder is looked for while the field is still empty, before anything is typed.
    EXPECT_NE(viewTreeDescription(field).find("placeholder=\"Card number\""), std::string::npos);
    field->setTextColor(Color::redColor());
    field->typeText("42");
    field->selectRange(1, 0);
    const auto dump = viewTreeDescription(field);
    // Searched as one continuous string, so the order of the attributes, the spacing and the three
    // decimals of the colour are part of the check. The caret stands at 1 after selectRange, and
    // "editing" is there because typing started it.
    EXPECT_NE(dump.find("TextField frame={{16, 100}, {200, 40}} text=\"42\" textColor=rgba(1.000, 0.000, 0.000, 1.000) "
                        "caret=1 editing"),
              std::string::npos)
        << dump;
}

}  // namespace
}  // namespace obrix::platform
