/*
 * Tests a five-star rating widget and the rating panel of the main window. `StarRatingTest` shows
 * a rating in a window of its own and checks the layout of its buttons and which stars a value
 * switches on. It also draws single stars into an offscreen image first filled with a marker
 * colour, so that any pixel a star paints outside its own rectangle shows up. `RatingPanelTest`
 * opens a folder of three empty photos and waits for the window to be exposed, so that the pack
 * has placed the rating. It then clicks list rows and rating buttons, and reads back each file's
 * rating, its source and the list's current row.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "F13FileList.h"
#include "Fltk13GUI.h"
#include "Fltk13Widgets.h"
#include "GuiTest.h"
#include "MDApplication.h"

namespace {

using Colour = std::tuple<int, int, int>;

const Colour marker{255, 0, 255};
const Colour gold{255, 200, 0};
const Colour outline{127, 127, 127};
const Colour inactiveOutline{210, 210, 210};

// Reads the toolkit's background colour, so the expected star colours follow whatever the current
// colour map holds.
Colour background()
{
    unsigned char r, g, b;
    Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
    return {r, g, b};
}

// A star rating in a shown window of its own, and what its stars draw into
// an offscreen image filled with a marker colour first.
class StarRatingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The rating is made by the lambda handed to `ShownWindow`; the test keeps only a raw
        // pointer to it.
        window = std::make_unique<ShownWindow>(200, 50, [&] { rating = new StarRating(0, 0, 180, 40); });
    }

    // One entry per star, indexes 0 to 4; an entry is true when that button's value is nonzero.
    std::vector<bool> starsOn()
    {
        std::vector<bool> on;
        for (int i = 0; i < 5; ++i)
            on.push_back(rating->getStar(i)->value() != 0);
        return on;
    }

    // The colours that star i draws inside its own rectangle; false when it
    // touches a pixel outside it.
    bool drawStar(int i, std::set<Colour> &inside)
    {
        StarButton *star = rating->getStar(i);
        const int w = window->get()->w(), h = window->get()->h();
        // The window is made current first, because offscreen creation and drawing need a current
        // window context.
        window->get()->make_current();
        Fl_Offscreen offscreen = fl_create_offscreen(w, h);
        fl_begin_offscreen(offscreen);
        // Every pixel the star leaves unpainted keeps this marker colour.
        fl_color(fl_rgb_color(255, 0, 255));
        fl_rectf(0, 0, w, h);
        star->draw();
        // Three bytes per pixel, one each for red, green and blue; the `size_t` casts keep `w * h
        // * 3` out of int arithmetic.
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
        fl_read_image(pixels.data(), 0, 0, w, h);
        fl_end_offscreen();
        fl_delete_offscreen(offscreen);
        bool onlyInside = true;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned char *p = &pixels[(static_cast<size_t>(y) * w + x) * 3];
                Colour colour{p[0], p[1], p[2]};
                // A half-open rectangle: star 0 at x 19 with width 24 covers columns 19 to 42.
                bool within = x >= star->x() && x < star->x() + star->w() && y >= star->y() && y < star->y() + star->h();
                if (within)
                    inside.insert(colour);
                else if (colour != marker)
                    onlyInside = false;
            }
        }
        return onlyInside;
    }

    std::unique_ptr<ShownWindow> window;
    StarRating *rating = nullptr;
};

}

TEST_F(StarRatingTest, theZeroButtonAndFiveStarsStandAtTheirOffsets)
{
    Fl_Button *zero = rating->getClearButton();
    EXPECT_STREQ("0", zero->label());
    // The clear button sits at (6, 6) with size 12 by 24 and passes argument 0.
    EXPECT_EQ((std::vector<int>{6, 6, 12, 24}), (std::vector<int>{zero->x(), zero->y(), zero->w(), zero->h()}));
    EXPECT_EQ(0, zero->argument());
    for (int i = 0; i < 5; ++i) {
        StarButton *star = rating->getStar(i);
        // Stars are 24 wide and 25 apart, starting at 19, which leaves a one-pixel gap; star 2
        // starts at x 69.
        EXPECT_EQ((std::vector<int>{19 + 25 * i, 6, 24, 24}),
                  (std::vector<int>{star->x(), star->y(), star->w(), star->h()}));
        EXPECT_EQ(StarRating::starRatingCallback, star->callback());
        EXPECT_EQ(i + 1, star->argument());
        EXPECT_EQ(FL_FLAT_BOX, star->box());
        EXPECT_EQ(static_cast<Fl_Color>(FL_LIGHT1), star->color());
    }
}

TEST_F(StarRatingTest, setValueSwitchesOnTheStarsBelowTheValue)
{
    // Value 7 switches on all five stars and -1 switches on none, yet `getValue` returns each
    // value exactly as it was set.
    const struct {
        int value;
        std::vector<bool> on;
    } cases[] = {{0, {false, false, false, false, false}},
                 {3, {true, true, true, false, false}},
                 {7, {true, true, true, true, true}},
                 {-1, {false, false, false, false, false}}};
    for (const auto &c : cases) {
        rating->setValue(c.value);
        EXPECT_EQ(c.on, starsOn()) << c.value;
        EXPECT_EQ(c.value, rating->getValue());
    }
}

TEST_F(StarRatingTest, eachStarDrawsInsideItsOwnRectangleInTheColoursOfItsState)
{
    // With value 2, stars 0 and 1 are filled gold inside a grey outline and the rest are outlines
    // only; the background shows inside every rectangle.
    rating->setValue(2);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        std::set<Colour> colours;
        EXPECT_TRUE(drawStar(i, colours));
        if (i < 2)
            EXPECT_EQ((std::set<Colour>{background(), gold, outline}), colours);
        else
            EXPECT_EQ((std::set<Colour>{background(), outline}), colours);
    }
}

TEST_F(StarRatingTest, anInactiveRatingDrawsEveryStarAsALightGreyOutline)
{
    rating->setValue(5);
    // Even at value 5, a deactivated rating draws only light grey outlines.
    rating->deactivate();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        std::set<Colour> colours;
        EXPECT_TRUE(drawStar(i, colours));
        EXPECT_EQ((std::set<Colour>{background(), inactiveOutline}), colours);
    }
}

namespace {

// Rows: "..", a.jpg, b.jpg, c.jpg
class RatingPanelTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Row 0 of the list is "..", so a, b and c are rows 1 to 3.
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            writeTextFile(photos / name, "");
        openFolder(photos.path());
        // `b.jpg` gets a rating but no source property, so `rating("b.jpg")` reads "1/(none)".
        file("b.jpg")->setProperty("rating", "1", false);
        // The pack places the rating when it is first drawn.
        window().wait_for_expose();
        settle();
    }

    MDFile *file(const char *name) { return application().getFolder()->findFile(name); }
    F13FileList &list() { return *window().getFileList(); }
    StarRating &stars() { return *window().getWidgets()->starRating; }

    void click(Fl_Widget *widget)
    {
        // Output printed during the click is captured and dropped, and `settle` then runs the
        // pending events.
        OutputCapture quiet;
        clickOn(&window(), widget);
        quiet.stop();
        settle();
    }

    std::string rating(const char *name)
    {
        MDProperty *property = file(name)->getProperty("rating");
        MDProperty *source = file(name)->getProperty("rating~SRC");
        // Gives "value/source", with "(none)" for a missing property, for example "4/manual".
        return (property ? property->value : "(none)") + "/" + (source ? source->value : "(none)");
    }
};

}

TEST_F(RatingPanelTest, thePanelHoldsTheInactiveRatingInAPack)
{
    Fltk13Widgets *panel = window().getWidgets();
    EXPECT_STREQ("widgets", panel->label());
    EXPECT_EQ(FL_DOWN_BOX, panel->box());
    Fl_Pack *pack = dynamic_cast<Fl_Pack *>(stars().parent());
    ASSERT_NE(nullptr, pack);
    EXPECT_EQ(panel, pack->parent());
    EXPECT_EQ(FL_DOWN_FRAME, pack->box());
    // The pack keeps its width and closes its height around the rating.
    EXPECT_EQ((std::vector<int>{panel->x(), panel->y(), panel->w() - 16}),
              (std::vector<int>{pack->x(), pack->y(), pack->w()}));
    // The rating is inset 2 pixels on each side by the pack's down frame, and is 40 high.
    EXPECT_EQ((std::vector<int>{pack->x() + 2, pack->y() + 2, pack->w() - 4, 40}),
              (std::vector<int>{stars().x(), stars().y(), stars().w(), stars().h()}));
    // The rating stays inactive until a file is chosen.
    EXPECT_FALSE(stars().active());
}

TEST_F(RatingPanelTest, aClickOnStarFourRatesTheCurrentFileAndMovesOn)
{
    click(list().rowAt(1)->nameBox);
    ASSERT_TRUE(stars().active());
    // Star index 3 carries argument 4. `a.jpg` gets "4/manual" and the current row moves on to
    // `b.jpg`, yet the stars still show 4 rather than b's own 1.
    click(stars().getStar(3));
    EXPECT_EQ("4/manual", rating("a.jpg"));
    EXPECT_EQ("b.jpg", list().neighbour(0)->getName());
    ASSERT_EQ(1u, list().getSelection().size());
    EXPECT_EQ(list().rowAt(2), list().getSelection()[0]);
    EXPECT_EQ("1/(none)", rating("b.jpg"));
    EXPECT_EQ(4, stars().getValue());

    // `c.jpg` is the last row, so after it is rated it stays the current file.
    click(list().rowAt(3)->nameBox);
    click(stars().getStar(3));
    EXPECT_EQ("4/manual", rating("c.jpg"));
    EXPECT_EQ("c.jpg", list().neighbour(0)->getName());
    EXPECT_EQ(4, stars().getValue());
}

TEST_F(RatingPanelTest, theZeroButtonGivesZeroStarsAndMovesOn)
{
    // `a.jpg` starts at 5, so that the clear button visibly brings it down to 0 and switches star
    // 0 off.
    file("a.jpg")->setProperty("rating", "5", false);
    click(list().rowAt(1)->nameBox);
    click(stars().getClearButton());
    EXPECT_EQ("0/manual", rating("a.jpg"));
    EXPECT_EQ("b.jpg", list().neighbour(0)->getName());
    EXPECT_EQ(0, stars().getValue());
    EXPECT_FALSE(stars().getStar(0)->value());
}
