/*
 * Drives FLTK windows in tests without a user: synthetic events are made by setting the toolkit's
 * event globals and calling Fl::handle directly. In SetUp, MainWindowTest replaces the program's
 * question and alert hooks with functions that record what was asked and give scripted answers.
 * clickAnswer shows the real dialog and, through timers started before it, clicks the chosen
 * button once the dialog is mapped and drawn. The main window is built lazily by window() and torn
 * down in TearDown.
 */
#include "GuiTest.h"

#include <chrono>
#include <cstring>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "F13FileList.h"
#include "Fltk13GUI.h"
#include "Fltk13WorldMap.h"
#include "MDApplication.h"
#include "ModalDialogs.h"
#include "Programs.h"

namespace {

MainWindowTest *answering = nullptr;

using Question = int (*)(const char *message, const char *b0, const char *b1, const char *b2);
// Taken before SetUp replaces askChoice and askCarefulChoice, so these still name the real dialogs
// and clickAnswer does not call itself.
const Question toolkitQuestion = askChoice, carefulQuestion = askCarefulChoice;

// Records the question and takes the next answer, 0 when none is left.
int nextAnswer(const char *message, const char *b0, const char *b1, const char *b2)
{
    answering->asked.push_back({message, b0 ? b0 : "", b1 ? b1 : "", b2 ? b2 : ""});
    if (answering->answers.empty())
        return 0;
    int answer = answering->answers.front();
    answering->answers.erase(answering->answers.begin());
    return answer;
}

int clickAnswer(Question question, const char *message, const char *b0, const char *b1, const char *b2)
{
    const char *const labels[] = {b0, b1, b2};
    // The scripted answer picks the button by index, so answer 1 clicks the button labelled b1;
    // the timers are armed first because question blocks until it is answered.
    const char *label = labels[nextAnswer(message, b0, b1, b2)];
    whenQuestionShown([label](Fl_Window *shown) { clickOn(shown, childLabelled(shown, label)); });
    int answer = question(message, b0, b1, b2);
    stopWaitingForQuestion();
    return answer;
}

int answerChoice(const char *message, const char *b0, const char *b1, const char *b2)
{
    return clickAnswer(toolkitQuestion, message, b0, b1, b2);
}

int answerCarefulChoice(const char *message, const char *b0, const char *b1, const char *b2)
{
    return clickAnswer(carefulQuestion, message, b0, b1, b2);
}

std::function<void(Fl_Window *)> questionAct;

// A question takes keys only once it is mapped, and it is drawn, its
// damage cleared, only after that.
void actOnQuestion(void *)
{
    Fl_Window *question = Fl::modal();
    if (question == nullptr || !question->shown() || question->damage() != 0) {
        Fl::repeat_timeout(0.02, actOnQuestion);
        return;
    }
    // act is copied before questionAct is cleared, so the callable being run is not destroyed and
    // a whenQuestionShown made from inside it is not undone.
    std::function<void(Fl_Window *)> act = questionAct;
    questionAct = nullptr;
    act(question);
}

void giveUpOnQuestion(void *)
{
    ADD_FAILURE() << "the question is still shown";
    // Hiding the dialog ends its wait, so the test fails and goes on instead of hanging.
    if (Fl::modal() != nullptr)
        Fl::modal()->hide();
}

void recordAlert(const char *message)
{
    answering->alerts.push_back(message);
}

void pointAt(Fl_Window *window, int x, int y)
{
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window->x_root() + x;
    Fl::e_y_root = window->y_root() + y;
}

}

void sendKey(Fl_Window *window, int key, int state)
{
    // Static because Fl::e_text still points at it after this returns; only codes 1 to 127 give
    // text, so a function key sends an empty string.
    static char text[2];
    text[0] = key > 0 && key < 128 ? static_cast<char>(key) : 0;
    text[1] = 0;
    Fl::e_keysym = key;
    Fl::e_state = state;
    Fl::e_text = text;
    Fl::e_length = text[0] ? 1 : 0;
    Fl::handle(FL_KEYBOARD, window);
    Fl::e_state = 0;
}

void typeText(Fl_Window *window, const std::string &text)
{
    for (char c : text)
        sendKey(window, static_cast<unsigned char>(c));
}

void sendWheel(Fl_Window *window, int x, int y, int dy, int dx)
{
    pointAt(window, x, y);
    Fl::e_dy = dy;
    Fl::e_dx = dx;
    Fl::handle(FL_MOUSEWHEEL, window);
}

void clickAt(Fl_Window *window, int x, int y, int state)
{
    pointAt(window, x, y);
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    // Button 1 is down in the state during FL_PUSH and up again for FL_RELEASE, as in one plain
    // click.
    Fl::e_state = state | FL_BUTTON1;
    Fl::e_clicks = 0;
    Fl::e_is_click = 1;
    Fl::handle(FL_PUSH, window);
    Fl::e_state = state;
    Fl::handle(FL_RELEASE, window);
    Fl::e_state = 0;
}

void clickOn(Fl_Window *window, Fl_Widget *widget, int state)
{
    int x = widget->x() + widget->w() / 2, y = widget->y() + widget->h() / 2;
    // Widget coordinates are relative to the widget's own window, so each nested subwindow's
    // position is added: a 40x10 widget at (10, 20) in a subwindow at (100, 50) is clicked at
    // (130, 75).
    for (Fl_Window *inner = widget->window(); inner != nullptr && inner != window; inner = inner->window()) {
        x += inner->x();
        y += inner->y();
    }
    clickAt(window, x, y, state);
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        Fl::check();
}

bool waitUntil(const std::function<bool()> &condition, double seconds)
{
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition() && std::chrono::steady_clock::now() < giveUp)
        Fl::wait(0.05);
    // The condition is checked once more after the loop, so the result reflects the state when
    // time ran out.
    return condition();
}

void resizeThroughXServer(Fl_Window *window, int w, int h)
{
    // Pending events are handled first, so the window is mapped and has an X id.
    settle();
    std::string id = std::to_string(fl_xid(window));
    ASSERT_EQ(0, runProgram({"xdotool", "windowsize", "--sync", id, std::to_string(w), std::to_string(h)}));
    waitUntil([&] { return window->w() == w && window->h() == h; });
    settle();
    ASSERT_EQ(w, window->w());
    ASSERT_EQ(h, window->h());
}

Fl_Widget *childLabelled(Fl_Window *window, const char *label)
{
    // Only direct children are searched, and the first match wins.
    for (int i = 0; i < window->children(); ++i)
        if (window->child(i)->label() != nullptr && std::strcmp(window->child(i)->label(), label) == 0)
            return window->child(i);
    return nullptr;
}

void whenQuestionShown(const std::function<void(Fl_Window *question)> &act)
{
    questionAct = act;
    Fl::add_timeout(0.02, actOnQuestion);
    Fl::add_timeout(60.0, giveUpOnQuestion);
}

void stopWaitingForQuestion()
{
    Fl::remove_timeout(actOnQuestion);
    Fl::remove_timeout(giveUpOnQuestion);
    questionAct = nullptr;
}

void selectRows(F13FileList &list, std::initializer_list<int> positions)
{
    // positions must not be empty; later rows are selected with Ctrl held, so they add to the
    // selection.
    list.select(list.rowAt(*positions.begin()));
    for (auto position = positions.begin() + 1; position != positions.end(); ++position) {
        Fl::e_state = FL_CTRL;
        list.select(list.rowAt(*position));
    }
    Fl::e_state = 0;
}

ShownWindow::ShownWindow(int w, int h, const std::function<void()> &build) : window(new Fl_Window(w, h))
{
    // The new window is the current group, so widgets made in build become its children.
    build();
    window->end();
    window->show();
    settle();
}

ShownWindow::~ShownWindow()
{
    window->hide();
    settle();
    delete window;
}

void MainWindowTest::SetUp()
{
    // The free answering functions reach this test through answering, which TearDown clears again.
    answering = this;
    askChoice = answerChoice;
    askCarefulChoice = answerCarefulChoice;
    showAlert = recordAlert;
}

void MainWindowTest::answerWithoutShowing()
{
    askChoice = nextAnswer;
    askCarefulChoice = nextAnswer;
}

void MainWindowTest::TearDown()
{
    // The window is built on app, so it is deleted before app is reset.
    if (gui != nullptr) {
        gui->hide();
        settle();
        delete gui;
    }
    app.reset();
    answering = nullptr;
}

Fltk13GUI &MainWindowTest::window()
{
    // Built once, on first use; iniContent is written only then, so changing it after the first
    // call has no effect.
    if (gui == nullptr) {
        writeTextFile(programFolder / "tolvex.ini", iniContent);
        OutputCapture quiet;
        app = std::make_unique<MDApplication>(programFolder / "tolvex.bin");
        gui = new Fltk13GUI(app.get());
        gui->show();
        // The toolkit maps the map view, a window of its own, only after the
        // main window, once it has loaded the OpenGL driver: by then the main
        // windows of tests running beside may lie over it, and a view is
        // drawn only once the X server has exposed it, which it does not while
        // they stay. Shown again, the window is raised above them and exposed.
        gui->show();
        // The map's first drawing prints its tiles and shader lines: once it
        // is done, nothing of it reaches what a test captures.
        Fltk13WorldMap *map = gui->getWorldMap();
        EXPECT_TRUE(waitUntil([map] { return map->valid(); })) << "the main window was never drawn";
        settle();
    }
    return *gui;
}

void MainWindowTest::openFolder(const std::string &path)
{
    // Builds the main window first if no earlier call has.
    Fltk13GUI &main = window();
    OutputCapture quiet;
    main.open(path);
    settle();
}
