#include "ModalDialogs.h"

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "DispatchInFront.h"
#include "GroupScope.h"

namespace {

// A question or an alert takes the keyboard focus while it is shown; once it
// has closed, the keyboard goes on in the widget that had the focus, or that
// the key or click that led to the question had just given it.
class FocusComesBack {
public:
    FocusComesBack() : focus(Fl::focus()) {}
    ~FocusComesBack()
    {
        if (focus.exists())
            Fl::focus(focus.widget());
    }
    FocusComesBack(const FocusComesBack &) = delete;
    FocusComesBack &operator=(const FocusComesBack &) = delete;

    Fl_Widget *widget() { return focus.exists() ? focus.widget() : nullptr; }

private:
    Fl_Widget_Tracker focus;
};

// A key that the toolkit handles before the dialog's window is mapped was
// typed before the user could see the dialog: such keys are passed over.
class KeysTypedAhead {
public:
    explicit KeysTypedAhead(const Fl_Window &dialog) : unmapped(&dialog) {}

private:
    int dispatch(int event, Fl_Window *window)
    {
        if (unmapped != nullptr) {
            if (event == FL_SHOW && window == unmapped)
                unmapped = nullptr;
            else if (event == FL_KEYDOWN || event == FL_KEYUP)
                return 0;
        }
        return inFront.passOn(event, window);
    }

    const Fl_Window *unmapped;
    DispatchInFront inFront{[this](int event, Fl_Window *window) { return dispatch(event, window); }};
};

// The dialogs being shown, each from its making until the focus has come
// back from it.
int dialogsShown = 0;

class Shown {
public:
    Shown() { ++dialogsShown; }
    ~Shown() { --dialogsShown; }
    Shown(const Shown &) = delete;
    Shown &operator=(const Shown &) = delete;
};

// Room between the pointer and the dialog, a window manager's frame included.
const int pointerMargin = 40;

// Centred over the window that the question is about, but never under the
// pointer: the second click of the double-click that raised it must not
// land on one of its buttons.
void placeAwayFromThePointer(Fl_Window &dialog, Fl_Widget *focus)
{
    int pointerX = 0, pointerY = 0;
    Fl::get_mouse(pointerX, pointerY);
    int screenX, screenY, screenW, screenH;
    Fl::screen_work_area(screenX, screenY, screenW, screenH, pointerX, pointerY);
    Fl_Window *over = focus != nullptr ? focus->top_window() : Fl::first_window();
    int x = over != nullptr ? over->x() + (over->w() - dialog.w()) / 2 : screenX + (screenW - dialog.w()) / 2;
    int y = over != nullptr ? over->y() + (over->h() - dialog.h()) / 2 : screenY + (screenH - dialog.h()) / 2;
    x = std::max(screenX, std::min(x, screenX + screenW - dialog.w()));
    y = std::max(screenY, std::min(y, screenY + screenH - dialog.h()));
    bool underThePointer = pointerX > x - pointerMargin && pointerX < x + dialog.w() + pointerMargin &&
                           pointerY > y - pointerMargin && pointerY < y + dialog.h() + pointerMargin;
    if (underThePointer)
        y = pointerY + pointerMargin + dialog.h() <= screenY + screenH ? pointerY + pointerMargin
                                                                       : pointerY - pointerMargin - dialog.h();
    dialog.position(x, y);
}

// The answer is kept in the dialog's user datum; closing the dialog or
// Escape leaves it at 0.
void answered(Fl_Widget *button, void *index)
{
    *static_cast<int *>(button->window()->user_data()) = static_cast<int>(reinterpret_cast<long>(index));
    button->window()->hide();
}

// Laid out as the toolkit lays out its own: an icon, the message, and the
// buttons from right to left along the bottom, made from left to right so
// that Tab moves the focus to the right and round. Returns the button that
// takes Return.
Fl_Button *buildDialog(Fl_Window &dialog, const char *icon, const char *message, int textWidth, int textHeight,
                       const char *const labels[3], int returnButton)
{
    Fl_Box *iconBox = new Fl_Box(10, 10, 50, 50, icon);
    iconBox->box(FL_THIN_UP_BOX);
    iconBox->labelfont(FL_TIMES_BOLD);
    iconBox->labelsize(34);
    iconBox->color(FL_WHITE);
    iconBox->labelcolor(FL_BLUE);
    Fl_Box *text = new Fl_Box(70, 25, textWidth, textHeight, message);
    text->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    Fl_Button *returning = nullptr;
    for (long index = 2; index >= 0; --index) {
        if (labels[index] == nullptr)
            continue;
        int x = dialog.w() - 100 * (index + 1), y = dialog.h() - 33;
        Fl_Button *button = index == returnButton ? new Fl_Return_Button(x, y, 90, 23, labels[index])
                                                  : new Fl_Button(x, y, 90, 23, labels[index]);
        button->callback(answered, reinterpret_cast<void *>(index));
        if (index == returnButton)
            returning = button;
    }
    return returning;
}

int showDialog(const char *icon, const char *message, const char *const labels[3], int returnButton)
{
    Shown shown;
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int textWidth = 0, textHeight = 0;
    fl_measure(message, textWidth, textHeight, 0);
    FocusComesBack focus;
    int answer = 0;
    GroupScope scope(nullptr);
    Fl_Window dialog(std::max(410, textWidth + 90), std::max(70, textHeight + 35) + 33);
    dialog.user_data(&answer);
    Fl_Button *returning = buildDialog(dialog, icon, message, textWidth, textHeight, labels, returnButton);
    dialog.end();
    placeAwayFromThePointer(dialog, focus.widget());
    // A grab would keep the events from a modal window.
    if (Fl::grab() != nullptr)
        Fl::grab(nullptr);
    dialog.set_modal();
    KeysTypedAhead keysPassedOver(dialog);
    dialog.show();
    // The focus starts on the button that takes Return; given before the
    // window is shown, it would keep the window from being modal.
    returning->take_focus();
    while (dialog.shown())
        Fl::wait();
    return answer;
}

int choice(const char *message, const char *b0, const char *b1, const char *b2)
{
    const char *const labels[3] = {b0, b1, b2};
    return showDialog("?", message, labels, b1 != nullptr ? 1 : 0);
}

int carefulChoice(const char *message, const char *b0, const char *b1, const char *b2)
{
    const char *const labels[3] = {b0, b1, b2};
    return showDialog("?", message, labels, 0);
}

void alert(const char *message)
{
    const char *const labels[3] = {"Close", nullptr, nullptr};
    showDialog("!", message, labels, 0);
}

}

bool aDialogIsShown()
{
    return dialogsShown > 0;
}

int (*askChoice)(const char *, const char *, const char *, const char *) = choice;
int (*askCarefulChoice)(const char *, const char *, const char *, const char *) = carefulChoice;
void (*showAlert)(const char *) = alert;
