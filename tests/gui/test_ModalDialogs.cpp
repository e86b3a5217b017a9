#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include "GuiTest.h"
#include "ModalDialogs.h"

namespace {

const char *const message = "Could not save the changes to /photos/.metadata.tvx.\nExit anyway?";

}

TEST(ModalDialogs, onlyAClickGivesACarefulChoiceAnotherAnswerThanTheFirst)
{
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
    for (const auto &c : cases) {
        whenQuestionShown(c.answer);
        EXPECT_EQ(c.expected, askCarefulChoice(message, "Cancel", "Exit", nullptr)) << c.road;
        stopWaitingForQuestion();
        EXPECT_EQ(nullptr, Fl::modal()) << c.road;
    }
}

TEST(ModalDialogs, aCarefulChoiceShowsTheMessageAndTheFirstButtonRightmost)
{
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
