#include "FocusAcrossActivation.h"

#include "DispatchInFront.h"

namespace {

FocusAcrossActivation *kept = nullptr;

}

FocusAcrossActivation::FocusAcrossActivation(Fl_Window *window) : window(window)
{
    inFront();
    kept = this;
}

FocusAcrossActivation::~FocusAcrossActivation()
{
    if (kept == this)
        kept = nullptr;
}

// Put in front once, for the program's life: each main window takes it over.
const DispatchInFront &FocusAcrossActivation::inFront()
{
    static const DispatchInFront hook(dispatch);
    return hook;
}

int FocusAcrossActivation::dispatch(int event, Fl_Window *window)
{
    FocusAcrossActivation *self = kept;
    bool ours = self != nullptr && window == self->window;
    if (ours && event == FL_UNFOCUS)
        self->windowLosesTheKeyboard();
    int used = inFront().passOn(event, window);
    // The object may be gone once a question asked meanwhile has closed.
    if (ours && event == FL_FOCUS && kept == self)
        self->windowGotTheKeyboard();
    return used;
}

void FocusAcrossActivation::windowLosesTheKeyboard()
{
    Fl_Widget *focus = Fl::focus();
    if (focus == nullptr || focus == window || !window->contains(focus))
        return;
    lost = std::make_unique<Fl_Widget_Tracker>(focus);
}

// While a question is open, the focus is the question's and the widget waits.
// The key last pressed is hidden from the widget so that an input keeps its
// cursor and selection (after a Tab it would select the whole text).
void FocusAcrossActivation::windowGotTheKeyboard()
{
    Fl_Widget *focus = Fl::focus();
    if (lost == nullptr || (focus != window && !window->contains(focus)))
        return;
    Fl_Widget *widget = focus == window ? lost->widget() : nullptr;
    lost.reset();
    if (widget == nullptr)
        return;
    int key = Fl::e_keysym;
    Fl::e_keysym = 0;
    widget->take_focus();
    Fl::e_keysym = key;
}
