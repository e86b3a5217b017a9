#include "Fltk13Widgets.h"

#include <FL/Fl_Pack.H>
#include <FL/fl_draw.H>

#include "Fltk13GUI.h"

namespace {

// The star's points and inner corners as fractions of the button's width
// and height, y growing downwards.
const double starVertices[10][2] = {{0.47, 0.94}, {0.62, 0.64}, {0.96, 0.66}, {0.71, 0.42}, {0.83, 0.11},
                                    {0.54, 0.27}, {0.28, 0.05}, {0.33, 0.39}, {0.05, 0.57}, {0.38, 0.62}};

const Fl_Color inactiveOutline = fl_rgb_color(210, 210, 210);
const Fl_Color outline = fl_rgb_color(127, 127, 127);
const Fl_Color gold = fl_rgb_color(255, 200, 0);

void *datum(long number)
{
    return reinterpret_cast<void *>(number);
}

}

StarButton::StarButton(int x, int y, int w, int h, const char *label) : Fl_Button(x, y, w, h, label)
{
    box(FL_FLAT_BOX);
    color(FL_LIGHT1);
}

void StarButton::traceStar() const
{
    for (const double *vertex : starVertices)
        fl_vertex(x() + vertex[0] * w(), y() + vertex[1] * h());
}

void StarButton::draw()
{
    fl_color(FL_BACKGROUND_COLOR);
    fl_rectf(x(), y(), w(), h());
    if (value() != 0 && active_r()) {
        fl_color(gold);
        fl_begin_complex_polygon();
        traceStar();
        fl_end_complex_polygon();
    }
    fl_color(active_r() ? outline : inactiveOutline);
    fl_begin_loop();
    traceStar();
    fl_end_loop();
}

StarRating::StarRating(int x, int y, int w, int h, const char *label) : Fl_Group(x, y, w, h, label)
{
    // Offsets from the group's corner: the group is always made at (0, 0)
    // and its children move with it.
    clearButton = new Fl_Button(6, 6, 12, 24, "0");
    clearButton->callback(starRatingCallback, datum(0));
    for (int i = 0; i < 5; ++i) {
        stars[i] = new StarButton(19 + 25 * i, 6, 24, 24);
        stars[i]->callback(starRatingCallback, datum(i + 1));
    }
    end();
}

void StarRating::setValue(int n)
{
    value = n;
    for (int i = 0; i < 5; ++i)
        stars[i]->value(i < n ? 1 : 0);
}

// The stars then show the rating just given, also when the next row has
// become current.
void StarRating::starRatingCallback(Fl_Widget *button, void *datum)
{
    int n = static_cast<int>(reinterpret_cast<long>(datum));
    theGUI->setRating(n);
    static_cast<StarRating *>(button->parent())->setValue(n);
}

Fltk13Widgets::Fltk13Widgets(int x, int y, int w, int h, const char *label) : Fl_Scroll(x, y, w, h, label)
{
    Fl_Pack *pack = new Fl_Pack(x, y, w - 16, h - 16);
    pack->box(FL_DOWN_FRAME);
    starRating = new StarRating(0, 0, 180, 40);
    starRating->deactivate();
    pack->end();
    end();
}
