#include "EditorLeavingButton.h"

#include "Fltk13GUI.h"

EditorLeavingButton::EditorLeavingButton(int x, int y, int w, int h, const char *label) : Fl_Button(x, y, w, h, label)
{
}

// A press taken away never gets its release: the click completes at once,
// drawn and called back as the toolkit's own release does.
int EditorLeavingButton::handle(int event)
{
    if (event != FL_PUSH)
        return Fl_Button::handle(event);
    switch (theGUI->leavePropertyEditorForPress(this)) {
    case Fltk13GUI::Press::stands:
        return Fl_Button::handle(event);
    case Fltk13GUI::Press::takenAway:
        Fl_Button::handle(FL_PUSH);
        return Fl_Button::handle(FL_RELEASE);
    case Fltk13GUI::Press::gone:
        break;
    }
    return 1;
}
