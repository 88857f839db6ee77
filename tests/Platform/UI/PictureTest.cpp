/*
 * Renders the test window into pictures and checks pixels, so that what a payer would see is
 * tested without a display to look at. The fixture puts a white 375 x 667 root view into a key
 * window; a test adds views to that root, takes a picture and either probes single pixels or
 * counts pixels that differ. White serves as the empty state throughout, which is why views are
 * removed again before the next check in the same test. Counts of drawn text and images are
 * compared with lower bounds, while flat colours are compared by value.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Picture.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/NavigationController.h"
#include "Util/FrameworkBundle.h"

namespace obrix::platform {
namespace {

using namespace std::chrono_literals;

class PictureTest : public ::testing::Test {
protected:
    // The folder name carries the process ID, so test processes running at the same time don't
    // delete each other's files in TearDown. The controller gets its view before the window takes
    // it as root, so the window shows root_ and no default view.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("obrix-picture-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        root_ = std::make_shared<View>(Rect(0, 0, 375, 667));
        root_->setBackgroundColor(Color::whiteColor());
        auto controller = std::make_shared<ViewController>();
        controller->setView(root_);
        window_->setRootViewController(controller);
        window_->makeKeyAndVisible();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    // EXPECT_TRUE records a failure but lets the function go on, and a function that returns a
    // value can't use ASSERT_TRUE. The 1 x 1 view supplies a picture to return in that case, so
    // the empty result is not dereferenced.
    Picture picture() {
        auto picture = Picture::ofView(window_);
        EXPECT_TRUE(picture);
        return picture ? *picture : *Picture::ofView(std::make_shared<View>(Rect(0, 0, 1, 1)));
    }
    // The view stays under root_ until the caller removes it, and later boxes are added after it.
    std::shared_ptr<View> box(Rect frame, std::shared_ptr<Color> color) {
        auto view = std::make_shared<View>(frame);
        view->setBackgroundColor(std::move(color));
        root_->addSubview(view);
        return view;
    }
    // Equal within rounding.
    static bool near(Pixel a, Pixel b) {
        // The parameters are int, so the difference of two colour channels can go negative instead
        // of wrapping. 127 and 128 count as close, 126 and 128 do not.
        auto close = [](int x, int y) { return x - y <= 1 && y - x <= 1; };
        return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue) && close(a.alpha, b.alpha);
    }
    // How many pixels of the rectangle are not white.
    static int inked(const Picture& picture, Rect area) {
        // The right and bottom edges are left out: Rect(20, 100, 335, 44) covers x 20 to 354 and y
        // 100 to 143. The comparison is exact, so a faint antialiased edge pixel counts as ink
        // too.
        int count = 0;
        for (int y = static_cast<int>(area.y()); y < static_cast<int>(area.maxY()); ++y)
            for (int x = static_cast<int>(area.x()); x < static_cast<int>(area.maxX()); ++x)
                if (picture.pixelAt(x, y) != Pixel{255, 255, 255, 255}) ++count;
        return count;
    }

    std::filesystem::path folder_;
    std::shared_ptr<Window> window_ = std::make_shared<Window>();
    std::shared_ptr<View> root_;
};

TEST_F(PictureTest, TheWindowIsWrittenAsAPNGOfItsSizeThatCairoReadsBack) {
    box(Rect(50, 50, 100, 100), Color::redColor());
    ASSERT_TRUE(window_->writePNGToFile(path("screen.png")));
    std::ifstream in(path("screen.png"), std::ios::binary);
    char signature[8] = {};
    // The array starts zeroed, so a file that is missing or too short gives a mismatch below, not
    // a read of unset memory. Both strings get an explicit length of 8 to compare exactly the PNG
    // signature.
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    cairo_surface_t* surface = cairo_image_surface_create_from_png(path("screen.png").c_str());
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 375);
    EXPECT_EQ(cairo_image_surface_get_height(surface), 667);
    // Cairo requires a flush before the surface's memory is read directly.
    cairo_surface_flush(surface);
    auto pixel = [&](int x, int y) {
        // The stride is in bytes and may include padding, so the row is found with byte arithmetic
        // before the cast to 32-bit pixels. The mask drops the top byte, which holds alpha or is
        // undefined depending on the format Cairo chose for the PNG, and leaves 0xRRGGBB.
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffffu;
    };
    EXPECT_EQ(pixel(100, 100), 0xff0000u) << "inside the red view";
    EXPECT_EQ(pixel(10, 10), 0xffffffu) << "the white root";
    cairo_surface_destroy(surface);

    // Cairo above is an independent reader; here the library's own reader must return the same
    // pixels as a fresh picture of the unchanged window.
    auto read = Picture::fromPNGFile(path("screen.png"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->countDifferingPixels(picture()), 0u) << "what was written is what shows";
    // Failure is reported through the return value in both directions, and writing does not create
    // absent parent folders.
    EXPECT_FALSE(Picture::fromPNGFile(path("missing.png")));
    EXPECT_FALSE(window_->writePNGToFile(path("no/such/folder/screen.png")));
}

TEST_F(PictureTest, PixelsFollowTheLookOfTheViews) {
    struct Row {
        const char* name;
        std::function<void(View& view)> change;  // on a red 100 x 100 view at (50, 50) with a red subview
        int x, y;
        Pixel expected;
    };
    const Pixel red{255, 0, 0, 255}, white{255, 255, 255, 255}, blue{0, 0, 255, 255};
    // The subview starts at (90, 90) inside the view at (50, 50), so it covers 140 to 180 in
    // window coordinates. (170, 170) is therefore on the subview but past the view's edge at 150.
    // At alpha 0.5, red over white gives 255 * 0.5 = 127.5 for green and blue, hence 128 within
    // rounding. With radius 30 the corner arc is centred on (80, 80), and (51, 51) is about 41
    // away, outside it.
    const std::vector<Row> rows = {
        {"shown", [](View&) {}, 100, 100, red},
        {"hidden", [](View& v) { v.setHidden(true); }, 100, 100, white},
        {"half transparent", [](View& v) { v.setAlpha(0.5); }, 100, 100, Pixel{255, 128, 128, 255}},
        {"clear background", [](View& v) { v.setBackgroundColor(Color::clearColor()); }, 60, 60, white},
        {"border", [](View& v) {
             // A width of 4 drawn inward covers x 50 to 53, so the probe at x = 51 hits the
             // border.
             v.layer().setBorderWidth(4);
             v.layer().setBorderColor(Color::blueColor());
         }, 51, 100, blue},
        {"border above the subviews", [](View& v) {
             // (148, 148) lies both on the subview and in the border band from 146 to 150. Blue
             // there means the border is painted after the subviews.
             v.layer().setBorderWidth(4);
             v.layer().setBorderColor(Color::blueColor());
         }, 148, 148, blue},
        {"rounded corners leave the corner out", [](View& v) { v.layer().setCornerRadius(30); }, 51, 51, white},
        {"subviews outside the bounds show", [](View&) {}, 170, 170, red},
        {"unless the bounds clip", [](View& v) { v.layer().setMasksToBounds(true); }, 170, 170, white},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = box(Rect(50, 50, 100, 100), Color::redColor());
        auto child = std::make_shared<View>(Rect(90, 90, 40, 40));  // reaches beyond the view
        child->setBackgroundColor(Color::redColor());
        view->addSubview(child);
        // The change comes after the subview is attached, so clipping and alpha are tested on the
        // complete tree.
        row.change(*view);
        EXPECT_TRUE(near(picture().pixelAt(row.x, row.y), row.expected));
        // Without this the view would stay on screen and show through in later rows that expect
        // white.
        view->removeFromSuperview();
    }
}

TEST_F(PictureTest, TextsImagesIndicatorsAndAlertsShowAndDifferWhereTheyDiffer) {
    const Rect area(20, 100, 335, 44);
    // The baseline for the check after the spinner, which proves that the views removed by then
    // leave no trace.
    const auto blank = picture();
    // Counts over the whole window, not just the area, so a change must not be mixed with adding
    // or removing other views.
    auto changes = [&](const std::function<void()>& change) {
        auto before = picture();
        change();
        return before.countDifferingPixels(picture());
    };

    auto label = std::make_shared<Label>(area);
    label->setText("4111-1111-1111-1111");
    root_->addSubview(label);
    EXPECT_GT(inked(picture(), area), 100) << "the label's text";
    // Recolouring keeps the glyphs in place, so the difference comes from their colour alone.
    EXPECT_GT(changes([&] { label->setTextColor(Color::redColor()); }), 100u);
    EXPECT_GT(changes([&] { label->setText("4111"); }), 100u);
    label->removeFromSuperview();

    auto button = std::make_shared<Button>(area);
    button->setTitle("Pay", ControlStateNormal);
    root_->addSubview(button);
    EXPECT_GT(inked(picture(), area), 50) << "the title in the tint colour";
    EXPECT_GT(changes([&] { button->setEnabled(false); }), 50u);
    button->removeFromSuperview();

    auto logo = std::make_shared<ImageView>(area);
    logo->setImage(std::make_shared<Image>("visa", OBRIX_TEST_SOURCE_DIR "/resources/visa.svg"));
    root_->addSubview(logo);
    EXPECT_GT(inked(picture(), area), 200) << "the SVG image";
    EXPECT_GT(changes([&] { logo->setImage(std::make_shared<Image>("amex", OBRIX_TEST_SOURCE_DIR "/resources/amex.svg")); }),
              200u);
    // Makes a PNG for the image view to load: the red cover fills the window while it is written,
    // then goes away so that the next comparison sees nothing but the logo change.
    auto cover = std::make_shared<View>(window_->bounds());
    cover->setBackgroundColor(Color::redColor());
    root_->addSubview(cover);
    ASSERT_TRUE(window_->writePNGToFile(path("red.png")));
    cover->removeFromSuperview();
    EXPECT_GT(changes([&] { logo->setImage(std::make_shared<Image>("red", path("red.png"))); }), 200u);
    EXPECT_GT(inked(picture(), area), 200) << "the PNG image";
    EXPECT_GT(changes([&] { logo->setImage(Image::imageNamed("visa", frameworkClassBundle())); }), 200u)
        << "an image of the library's own resources";
    // The order matters: the previous image must vanish, which gives a difference above zero, and
    // then the area must be completely white. An old image left in place would fail both checks.
    EXPECT_GT(changes([&] { logo->setImage(std::make_shared<Image>("gone", path("none.svg"))); }), 0u);
    EXPECT_EQ(inked(picture(), area), 0) << "an image that cannot be read draws nothing";
    logo->removeFromSuperview();

    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyleGray);
    spinner->setFrame(Rect(160, 300, 40, 40));
    root_->addSubview(spinner);
    EXPECT_EQ(inked(picture(), spinner->frame()), 0) << "hidden while stopped";
    spinner->startAnimating();
    EXPECT_GT(inked(picture(), spinner->frame()), 50);
    spinner->removeFromSuperview();
    EXPECT_EQ(blank.countDifferingPixels(picture()), 0u);

    auto alert = AlertController::alertControllerWithTitle("Card Error", "Please provide valid card Info",
                                                          AlertControllerStyleAlert);
    alert->addAction(AlertAction::actionWithTitle("Continue", AlertActionStyleCancel, nullptr));
    bool shown = false;
    window_->rootViewController()->presentViewController(alert, false, [&] { shown = true; });
    // Presentation completes through the main queue, which the test has to run itself. It stops as
    // soon as the callback has set the flag, or fails after three seconds, before pixels of a
    // half-presented alert are judged.
    ASSERT_TRUE(MainQueue::runUntil([&] { return shown; }, 3s));
    const auto withAlert = picture();
    // 153 is 255 * 0.6, what white becomes under black at 40 percent.
    EXPECT_EQ(withAlert.pixelAt(5, 5), (Pixel{153, 153, 153, 255})) << "the screen dims under the alert";
    EXPECT_EQ(withAlert.pixelAt(55, 300), (Pixel{255, 255, 255, 255})) << "the alert's box";
    // One pixel in from the top left corner of the box at (52, 267). The rounding leaves it
    // outside the box, so the dimmed screen shows there.
    EXPECT_EQ(withAlert.pixelAt(53, 268), (Pixel{153, 153, 153, 255})) << "its rounded corner";
    EXPECT_GT(inked(withAlert, Rect(52, 267, 270, 132)), 300) << "its title, message and action";
}

TEST_F(PictureTest, AViewsOwnDrawingLandsInItsBoundsAndMovesWithIt) {
    class Caret : public View {
    public:
        using View::View;
        // Draws in the view's own coordinates. The returned rectangle tells where the text ended,
        // and the bar goes one unit to its right. With a height of 40 the bar runs from 4 to 36,
        // so it crosses window row 220 while the view sits at y = 200.
        void draw(Canvas& canvas) const override {
            Rect text = canvas.drawText("12", bounds(), Color(0, 0, 0, 1), TextStyle{});
            canvas.fillRect(Rect(text.maxX() + 1, bounds().y() + 4, 2, bounds().height() - 8), Color(0, 0, 1, 1));
        }
    };
    auto field = std::make_shared<Caret>(Rect(100, 200, 150, 40));
    root_->addSubview(field);
    auto first = picture();
    int blueAt = -1;
    // Scans the view's width for the first pure blue pixel, as the text width depends on the font.
    // If none is found, blueAt stays -1 and the lower bound below fails.
    for (int x = 100; x < 250 && blueAt < 0; ++x)
        if (first.pixelAt(x, 220) == Pixel{0, 0, 255, 255}) blueAt = x;
    EXPECT_GT(blueAt, 110) << "the caret goes after the text";
    EXPECT_LT(blueAt, 160);
    field->setFrame(Rect(100, 300, 150, 40));
    auto moved = picture();
    // The view moved down by 100, so the caret must be in the same column 100 rows lower, and its
    // old place must be white again.
    EXPECT_EQ(moved.pixelAt(blueAt, 320), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(moved.pixelAt(blueAt, 220), (Pixel{255, 255, 255, 255}));
}

TEST_F(PictureTest, TheNavigationBarShowsItsTitleAndTheLockedTint) {
    auto screen = std::make_shared<ViewController>();
    screen->setTitle("Payment");
    auto navigation = std::make_shared<NavigationController>(screen);
    screen->navigationItem()->setBackAction([](const std::shared_ptr<Object>&) {});
    // Takes the place of the controller from SetUp, so root_ is no longer what the window shows.
    window_->setRootViewController(navigation);
    auto shown = picture();
    EXPECT_GT(inked(shown, Rect(0, 20, 375, 44)), 300) << "the bar, its title and Back";
    // Changing the tint must alter some pixels of the bar; the picture taken before serves as the
    // reference.
    navigation->navigationBar()->setTintColor(Color::lightGrayColor());
    EXPECT_GT(shown.countDifferingPixels(picture()), 20u) << "the Back control greys";
}

}  // namespace
}  // namespace obrix::platform
