#ifndef TOLVEX_FOCUS_ACROSS_ACTIVATION_H
#define TOLVEX_FOCUS_ACROSS_ACTIVATION_H

#include <memory>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

class DispatchInFront;

// When the window manager gives the keyboard to another window, the toolkit
// takes the focus from the widget that has it; when the keyboard comes back,
// it gives the focus to the window itself, and typing goes nowhere. While an
// object of this class lives, the widget that had the focus as its window
// lost the keyboard gets it back with the keyboard, unless another widget of
// the window took it meanwhile. One window at a time: the newest object
// takes over.
class FocusAcrossActivation {
public:
    explicit FocusAcrossActivation(Fl_Window *window);
    ~FocusAcrossActivation();
    FocusAcrossActivation(const FocusAcrossActivation &) = delete;
    FocusAcrossActivation &operator=(const FocusAcrossActivation &) = delete;

private:
    static int dispatch(int event, Fl_Window *window);
    static const DispatchInFront &inFront();
    void windowLosesTheKeyboard();
    void windowGotTheKeyboard();

    Fl_Window *window;
    std::unique_ptr<Fl_Widget_Tracker> lost;
};

#endif
