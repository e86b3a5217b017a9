#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include "DispatchInFront.h"
#include "GuiTest.h"

namespace {

// Two dispatches that note each event they see and hand it on.
std::string seen;
std::unique_ptr<DispatchInFront> first, second;

int firstDispatch(int event, Fl_Window *window)
{
    seen += "first ";
    return first->passOn(event, window);
}

int secondDispatch(int event, Fl_Window *window)
{
    seen += "second ";
    return second->passOn(event, window);
}

}

// Whichever goes first, the other still sees every event, the toolkit still
// handles it, and once both have gone the dispatch in place before is back.
TEST(DispatchInFront, eachTakesOnlyItsOwnLinkAwayWhateverTheOrder)
{
    Fl_Input *input = nullptr;
    ShownWindow window(200, 40, [&] { input = new Fl_Input(10, 5, 180, 25); });
    Fl_Event_Dispatch before = Fl::event_dispatch();
    for (bool firstGoesFirst : {false, true}) {
        SCOPED_TRACE(firstGoesFirst ? "the first put goes first" : "the last put goes first");
        input->value("");
        Fl::focus(input);
        first = std::make_unique<DispatchInFront>(firstDispatch);
        second = std::make_unique<DispatchInFront>(secondDispatch);
        seen.clear();
        sendKey(window.get(), 'a');
        EXPECT_EQ("second first ", seen) << "the dispatches that saw the key, in order";

        (firstGoesFirst ? first : second).reset();
        seen.clear();
        sendKey(window.get(), 'b');
        EXPECT_EQ(firstGoesFirst ? "second " : "first ", seen) << "the dispatches that saw the key";

        (firstGoesFirst ? second : first).reset();
        seen.clear();
        sendKey(window.get(), 'c');
        EXPECT_EQ("", seen) << "a dispatch gone saw the key";
        EXPECT_EQ("abc", std::string(input->value())) << "the toolkit did not handle every key";
        EXPECT_EQ(before, Fl::event_dispatch()) << "the dispatch in place before is not back";
    }
}
