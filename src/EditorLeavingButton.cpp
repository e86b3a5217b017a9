#include "EditorLeavingButton.h"

#include "Fltk13GUI.h"

EditorLeavingButton::EditorLeavingButton(int x, int y, int w, int h, const char *label) : Fl_Button(x, y, w, h, label)
{
}

int EditorLeavingButton::handle(int event)
{
    if (event == FL_KEYBOARD)
        return handleKey(event);
    if (event != FL_PUSH)
        return Fl_Button::handle(event);
    // A press taken away never gets its release: the click completes at
    // once, drawn and called back as the toolkit's own release does.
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

// The toolkit's handling tells whether the key presses the button (Space,
// while the button has the focus); its callback waits until the property
// editor has been left.
int EditorLeavingButton::handleKey(int event)
{
    Fl_When calledBack = when();
    when(FL_WHEN_NEVER);
    int pressed = Fl_Button::handle(event);
    when(calledBack);
    if (pressed && theGUI->leavePropertyEditorForPress(this) != Fltk13GUI::Press::gone)
        do_callback();
    return pressed;
}
