#ifndef TOLVEX_EVENT_STATE_H
#define TOLVEX_EVENT_STATE_H

#include <FL/Fl.H>

// The toolkit's state of the event being handled, taken when it is made. A
// question handles events of its own and leaves the last of them in the
// toolkit's state.
struct EventState {
    int number = Fl::e_number, x = Fl::e_x, y = Fl::e_y, xRoot = Fl::e_x_root, yRoot = Fl::e_y_root;
    int state = Fl::e_state, keysym = Fl::e_keysym, clicks = Fl::e_clicks, isClick = Fl::e_is_click;

    void restore() const
    {
        Fl::e_number = number;
        Fl::e_x = x;
        Fl::e_y = y;
        Fl::e_x_root = xRoot;
        Fl::e_y_root = yRoot;
        Fl::e_state = state;
        Fl::e_keysym = keysym;
        Fl::e_clicks = clicks;
        Fl::e_is_click = isClick;
    }
};

#endif
