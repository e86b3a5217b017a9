#ifndef TOLVEX_FLTK13_WIDGETS_H
#define TOLVEX_FLTK13_WIDGETS_H

#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Scroll.H>

// A push button drawn as a five-pointed star standing on a point: an
// outline when off, filled gold when on, light grey when inactive.
class StarButton : public Fl_Button {
public:
    StarButton(int x, int y, int w, int h, const char *label = nullptr);

    void draw() override;

private:
    void traceStar() const;
};

// A "0" button and five stars showing a rating of 0 to 5; a press hands the
// rating to the main window.
class StarRating : public Fl_Group {
public:
    StarRating(int x, int y, int w, int h, const char *label = nullptr);

    // Switches on the stars below n, the others off.
    void setValue(int n);
    int getValue() const { return value; }

    StarButton *getStar(int i) const { return stars[i]; }
    Fl_Button *getClearButton() const { return clearButton; }

    // The callback of the "0" button (datum 0) and of the stars (1 to 5).
    static void starRatingCallback(Fl_Widget *button, void *datum);

private:
    int value = 0;
    Fl_Button *clearButton;
    StarButton *stars[5];
};

// The rating panel: a pack holding the star rating, built inactive.
class Fltk13Widgets : public Fl_Scroll {
public:
    Fltk13Widgets(int x, int y, int w, int h, const char *label = nullptr);

    StarRating *starRating;
};

#endif
