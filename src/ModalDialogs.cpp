#include "ModalDialogs.h"

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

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

private:
    Fl_Widget_Tracker focus;
};

int toolkitChoice(const char *message, const char *b0, const char *b1, const char *b2)
{
    FocusComesBack focus;
    return fl_choice("%s", b0, b1, b2, message);
}

// The answer is kept in the dialog's user datum; closing the dialog or
// Escape leaves it at 0.
void answered(Fl_Widget *button, void *index)
{
    *static_cast<int *>(button->window()->user_data()) = static_cast<int>(reinterpret_cast<long>(index));
    button->window()->hide();
}

// Laid out like the toolkit's question: an icon, the message, and the
// buttons from right to left along the bottom.
void buildCarefulChoice(Fl_Window &dialog, const char *message, int textWidth, int textHeight,
                        const char *const labels[3])
{
    Fl_Box *icon = new Fl_Box(10, 10, 50, 50, "?");
    icon->box(FL_THIN_UP_BOX);
    icon->labelfont(FL_TIMES_BOLD);
    icon->labelsize(34);
    icon->color(FL_WHITE);
    icon->labelcolor(FL_BLUE);
    Fl_Box *text = new Fl_Box(70, 25, textWidth, textHeight, message);
    text->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    for (long index = 0; index < 3; ++index) {
        if (labels[index] == nullptr)
            continue;
        int x = dialog.w() - 100 * (index + 1), y = dialog.h() - 33;
        Fl_Button *button = index == 0 ? new Fl_Return_Button(x, y, 90, 23, labels[index])
                                       : new Fl_Button(x, y, 90, 23, labels[index]);
        button->callback(answered, reinterpret_cast<void *>(index));
    }
}

int carefulChoice(const char *message, const char *b0, const char *b1, const char *b2)
{
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int textWidth = 0, textHeight = 0;
    fl_measure(message, textWidth, textHeight, 0);
    FocusComesBack focus;
    int answer = 0;
    GroupScope scope(nullptr);
    Fl_Window dialog(std::max(410, textWidth + 90), std::max(70, textHeight + 35) + 33);
    dialog.user_data(&answer);
    const char *const labels[3] = {b0, b1, b2};
    buildCarefulChoice(dialog, message, textWidth, textHeight, labels);
    dialog.end();
    // A grab would keep the events from a modal window.
    if (Fl::grab() != nullptr)
        Fl::grab(nullptr);
    dialog.set_modal();
    dialog.show();
    while (dialog.shown())
        Fl::wait();
    return answer;
}

void toolkitAlert(const char *message)
{
    FocusComesBack focus;
    fl_alert("%s", message);
}

}

int (*askChoice)(const char *, const char *, const char *, const char *) = toolkitChoice;
int (*askCarefulChoice)(const char *, const char *, const char *, const char *) = carefulChoice;
void (*showAlert)(const char *) = toolkitAlert;
