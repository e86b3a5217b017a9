#ifndef TOLVEX_GUI_TEST_H
#define TOLVEX_GUI_TEST_H

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"

class F13FileList;
class Fl_Widget;
class Fl_Window;
class Fltk13GUI;
class MDApplication;

// Simulated input: sets the toolkit's event state and hands the event to
// the toolkit as the X server would.
void sendKey(Fl_Window *window, int key, int state = 0);
void typeText(Fl_Window *window, const std::string &text);
void sendWheel(Fl_Window *window, int x, int y, int dy, int dx = 0);
// Press and release of the left button at window coordinates.
void clickAt(Fl_Window *window, int x, int y, int state = 0);
// A click in the middle of a widget of window.
void clickOn(Fl_Window *window, Fl_Widget *widget, int state = 0);
// Lets the toolkit handle what is pending, deferred deletions included.
void settle();
// Lets the toolkit handle events until condition holds or seconds have
// passed; a busy machine may take many times as long as an idle one.
// Returns whether the condition holds.
bool waitUntil(const std::function<bool()> &condition, double seconds = 60);
// Resizes a shown window through the X server, as a window manager does,
// and waits until the toolkit has laid it out at that size.
void resizeThroughXServer(Fl_Window *window, int w, int h);

// The child of window labelled label, or none.
Fl_Widget *childLabelled(Fl_Window *window, const char *label);
// Has act answer the next modal question from inside its own event loop,
// once its window is shown; a question still shown after some seconds is
// a failure and is closed.
void whenQuestionShown(const std::function<void(Fl_Window *question)> &act);
void stopWaitingForQuestion();

// Selects the rows at the positions as a plain click selects the first and
// Ctrl-clicks toggle the others.
void selectRows(F13FileList &list, std::initializer_list<int> positions);

// A window of the test's own holding the widgets that build makes, shown
// until the object goes.
class ShownWindow {
public:
    ShownWindow(int w, int h, const std::function<void()> &build);
    ~ShownWindow();
    ShownWindow(const ShownWindow &) = delete;
    ShownWindow &operator=(const ShownWindow &) = delete;

    Fl_Window *get() const { return window; }

private:
    Fl_Window *window;
};

// The answers to the overwrite question, as askChoice numbers its buttons.
const int answerCancel = 0, answerNoToAll = 1, answerYesToAll = 2;

// One answer the test gives to a modal question, and what was asked.
struct AskedChoice {
    std::string message, b0, b1, b2;
};

// A shown main window on an application whose configuration is written by
// the test. Modal questions are answered from answers, in order: the real
// question is shown and its button clicked, so that afterwards the toolkit's
// event, pressed widget and keyboard focus are the answer's, as for a user.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Answers without showing the questions, for a forked child that must
    // not talk to the test's X server.
    void answerWithoutShowing();

    // Writes the configuration; call before window().
    void configure(const std::string &iniText) { iniContent = iniText; }
    Fltk13GUI &window();
    MDApplication &application() { return *app; }
    // Opens a folder in the window, its console lines collected.
    void openFolder(const std::string &path);

    TempFolder photos;

public:
    // The answers to give to the coming questions, what was asked, and the
    // alerts shown.
    std::vector<int> answers;
    std::vector<AskedChoice> asked;
    std::vector<std::string> alerts;

private:
    TempFolder programFolder;
    std::string iniContent;
    std::unique_ptr<MDApplication> app;
    Fltk13GUI *gui = nullptr;
};

#endif
