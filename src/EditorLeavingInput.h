#ifndef TOLVEX_EDITOR_LEAVING_INPUT_H
#define TOLVEX_EDITOR_LEAVING_INPUT_H

#include <FL/Fl_Input.H>

#include "EventState.h"

// A text input of the main window (a property row's key or value, the path
// bar). A press that gives it the keyboard focus leaves the row being typed,
// which may ask the overwrite question; the press then puts the text cursor,
// and a drag its selection, where it was made, as without the question.
class EditorLeavingInput : public Fl_Input {
public:
    EditorLeavingInput(int x, int y, int w, int h, const char *label = nullptr);

    int handle(int event) override;

private:
    // The press that is giving the input the focus, while it does.
    const EventState *press = nullptr;
};

#endif
