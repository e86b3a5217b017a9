#include "EditorLeavingInput.h"

EditorLeavingInput::EditorLeavingInput(int x, int y, int w, int h, const char *label) : Fl_Input(x, y, w, h, label)
{
}

// The toolkit's input takes the focus in the midst of handling the press,
// then tells itself of the focus and places the cursor by the event's place:
// the press's own state is put back before that.
int EditorLeavingInput::handle(int event)
{
    if (event == FL_PUSH && Fl::focus() != this) {
        EventState state;
        press = &state;
        int used = Fl_Input::handle(event);
        press = nullptr;
        return used;
    }
    if (event == FL_FOCUS && press != nullptr) {
        press->restore();
        press = nullptr;
    }
    return Fl_Input::handle(event);
}
