/*
 * Drives the modal dialogs from inside. whenQuestionShown is given a handler that gets the
 * dialog's window once it shows and answers it by key, close event or click.
 * stopWaitingForQuestion is called after the dialog call returns. The tests check the answer
 * returned, the button layout, that no modal window is left, where the keyboard focus goes back,
 * and a question asked inside another.
 */
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include "GuiTest.h"
#include "ModalDialogs.h"

namespace {

const char *const message = "Could not save the changes to /photos/.metadata.tvx.\nExit anyway?";

}

TEST(ModalDialogs, onlyAClickGivesACarefulChoiceAnotherAnswerThanTheFirst)
{
    // road names the way of answering in failure messages; only the click on Exit, the second
    // button, is expected to give 1.
    const struct {
        const char *road;
        std::function<void(Fl_Window *)> answer;
        int expected;
    } cases[] = {
        {"Return", [](Fl_Window *question) { sendKey(question, FL_Enter); }, 0},
        {"Escape", [](Fl_Window *question) { sendKey(question, FL_Escape); }, 0},
        {"closing", [](Fl_Window *question) { Fl::handle(FL_CLOSE, question); }, 0},
        {"a click on Cancel", [](Fl_Window *question) { clickOn(question, childLabelled(question, "Cancel")); }, 0},
        {"a click on Exit", [](Fl_Window *question) { clickOn(question, childLabelled(question, "Exit")); }, 1},
    };
    // Fl::modal() must be null after each case, so no dialog stays modal once it has answered.
    for (const auto &c : cases) {
        whenQuestionShown(c.answer);
        EXPECT_EQ(c.expected, askCarefulChoice(message, "Cancel", "Exit", nullptr)) << c.road;
        stopWaitingForQuestion();
        EXPECT_EQ(nullptr, Fl::modal()) << c.road;
    }
}

TEST(ModalDialogs, aCarefulChoiceShowsTheMessageAndTheFirstButtonRightmost)
{
    // Cancel, the first button, must lie right of Exit on the same row and end inside the window;
    // hiding the window then answers it, which askCarefulChoice returns as 0.
    whenQuestionShown([](Fl_Window *question) {
        EXPECT_NE(nullptr, childLabelled(question, message));
        Fl_Widget *cancel = childLabelled(question, "Cancel"), *exit = childLabelled(question, "Exit");
        ASSERT_NE(nullptr, cancel);
        ASSERT_NE(nullptr, exit);
        EXPECT_GT(cancel->x(), exit->x());
        EXPECT_EQ(cancel->y(), exit->y());
        EXPECT_LE(cancel->x() + cancel->w(), question->w());
        question->hide();
    });
    EXPECT_EQ(0, askCarefulChoice(message, "Cancel", "Exit", nullptr));
    stopWaitingForQuestion();
}

// Each question and alert, answered by a click on its first button, the
// rightmost.
TEST(ModalDialogs, theWidgetThatHadTheKeyboardFocusHasItAgainOnceTheDialogHasClosed)
{
    const struct {
        const char *dialog;
        std::function<void()> show;
        const char *button;
    } dialogs[] = {
        {"choice", [] { askChoice("Overwrite all existing data?", "Cancel", "No to all", "Yes to all"); }, "Cancel"},
        {"careful choice", [] { askCarefulChoice(message, "Cancel", "Exit", nullptr); }, "Cancel"},
        {"alert", [] { showAlert("Could not save the changes to /photos/.metadata.tvx."); }, "Close"},
    };
    Fl_Input *first = nullptr, *second = nullptr;
    ShownWindow window(200, 70, [&] {
        first = new Fl_Input(10, 5, 180, 25);
        second = new Fl_Input(10, 40, 180, 25);
    });
    for (const auto &d : dialogs) {
        // The focus goes to the second input, not the first, so the check tells a focus given back
        // apart from one that lands on the window's first input.
        Fl::focus(second);
        whenQuestionShown([&](Fl_Window *shown) { clickOn(shown, childLabelled(shown, d.button)); });
        d.show();
        stopWaitingForQuestion();
        EXPECT_EQ(second, Fl::focus()) << d.dialog;
    }
}

// A widget that went while the dialog was shown does not get the focus.
TEST(ModalDialogs, aWidgetGoneWhileTheDialogWasShownDoesNotGetTheFocus)
{
    Fl_Input *input = nullptr;
    ShownWindow window(200, 40, [&] { input = new Fl_Input(10, 5, 180, 25); });
    Fl::focus(input);
    // The input is deleted while the alert is up; afterwards its old address is only compared with
    // Fl::focus(), never used.
    whenQuestionShown([&](Fl_Window *shown) {
        delete input;
        clickOn(shown, childLabelled(shown, "Close"));
    });
    showAlert("Could not save the changes to /photos/.metadata.tvx.");
    stopWaitingForQuestion();
    EXPECT_NE(static_cast<Fl_Widget *>(input), Fl::focus());
}

// As a timer may make one: the inner question is answered, then the outer
// one, each by a click, and the toolkit dispatches events as before.
TEST(ModalDialogs, aQuestionMadeWhileAnotherWaitsIsAnsweredAndThenTheOtherToo)
{
    // Saved so the end can check that the nested questions left the toolkit's dispatch function as
    // it was.
    Fl_Event_Dispatch before = Fl::event_dispatch();
    int inner = -1;
    whenQuestionShown([&](Fl_Window *outer) {
        // The inner handler is set from within the outer one, before askChoice opens. Yes to all
        // is its third button, index 2, and only then is the outer Exit clicked, giving 1.
        whenQuestionShown([](Fl_Window *shown) { clickOn(shown, childLabelled(shown, "Yes to all")); });
        inner = askChoice("Overwrite all existing data?", "Cancel", "No to all", "Yes to all");
        clickOn(outer, childLabelled(outer, "Exit"));
    });
    EXPECT_EQ(1, askCarefulChoice(message, "Cancel", "Exit", nullptr));
    stopWaitingForQuestion();
    EXPECT_EQ(2, inner);
    EXPECT_EQ(nullptr, Fl::modal());
    EXPECT_EQ(before, Fl::event_dispatch()) << "a dispatch was left in front";
}
