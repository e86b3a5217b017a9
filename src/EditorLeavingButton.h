#ifndef TOLVEX_EDITOR_LEAVING_BUTTON_H
#define TOLVEX_EDITOR_LEAVING_BUTTON_H

#include <FL/Fl_Button.H>

// A push button of the main window whose press, by the mouse or by a key,
// leaves the property editor first, and does its work even when the
// question that leaving asks takes the press away.
class EditorLeavingButton : public Fl_Button {
public:
    EditorLeavingButton(int x, int y, int w, int h, const char *label = nullptr);

    int handle(int event) override;

private:
    int handleKey(int event);
};

#endif
