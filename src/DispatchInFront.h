#ifndef TOLVEX_DISPATCH_IN_FRONT_H
#define TOLVEX_DISPATCH_IN_FRONT_H

#include <FL/Fl.H>

// Puts an event dispatch in front of the one in place while the object
// lives; the dispatch hands every event on through passOn, or keeps it.
class DispatchInFront {
public:
    explicit DispatchInFront(Fl_Event_Dispatch dispatch) : behind(Fl::event_dispatch())
    {
        Fl::event_dispatch(dispatch);
    }
    ~DispatchInFront() { Fl::event_dispatch(behind); }
    DispatchInFront(const DispatchInFront &) = delete;
    DispatchInFront &operator=(const DispatchInFront &) = delete;

    // The dispatch that was in place, or the toolkit's own handling.
    int passOn(int event, Fl_Window *window) const
    {
        return behind != nullptr ? behind(event, window) : Fl::handle_(event, window);
    }

private:
    Fl_Event_Dispatch behind;
};

#endif
