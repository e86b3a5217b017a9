#include "FocusAcrossActivation.h"

namespace {

FocusAcrossActivation *kept = nullptr;

}

// One window at a time: a second object takes over from the first.
FocusAcrossActivation::FocusAcrossActivation(Fl_Window *window)
    : window(window), next(kept != nullptr && Fl::event_dispatch() == dispatch ? kept->next : Fl::event_dispatch())
{
    kept = this;
    Fl::event_dispatch(dispatch);
}

FocusAcrossActivation::~FocusAcrossActivation()
{
    if (kept != this)
        return;
    Fl::event_dispatch(next);
    kept = nullptr;
}

int FocusAcrossActivation::dispatch(int event, Fl_Window *window)
{
    FocusAcrossActivation *self = kept;
    bool ours = self != nullptr && window == self->window;
    if (ours && event == FL_UNFOCUS)
        self->windowLosesTheKeyboard();
    int used = self != nullptr && self->next != nullptr ? self->next(event, window) : Fl::handle_(event, window);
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
