#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Fltk13GUI.h"
#include "Fltk13WorldMap.h"
#include "GuiTest.h"
#include "MDApplication.h"
#include "XDisplay.h"

namespace {

// A window of another client over the whole screen, raised again and again
// as the main windows of tests running beside come up over the earlier ones,
// while the object lives. It has a connection of its own, used by its own
// thread alone.
class RisingCover {
public:
    RisingCover() : display(openDisplay())
    {
        int screen = DefaultScreen(display);
        cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, DisplayWidth(display, screen),
                                    DisplayHeight(display, screen), 0, 0, 0);
        XMapRaised(display, cover);
        XSync(display, False);
        raiser = std::thread([this] {
            while (!stopped) {
                XRaiseWindow(display, cover);
                XSync(display, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }

    ~RisingCover()
    {
        stopped = true;
        raiser.join();
        XDestroyWindow(display, cover);
        closeDisplay(display);
    }

    RisingCover(const RisingCover &) = delete;
    RisingCover &operator=(const RisingCover &) = delete;

private:
    Display *display;
    Window cover;
    std::atomic<bool> stopped{false};
    std::thread raiser;
};

class CoveredMainWindowTest : public MainWindowTest {};

}

// The map view, a window of its own, is mapped after the main window; by
// then the cover lies over both.
TEST_F(CoveredMainWindowTest, theMapIsDrawnThoughOtherWindowsKeepComingUpOverTheMainWindow)
{
    RisingCover cover;
    EXPECT_TRUE(window().getWorldMap()->valid()) << "the map was not drawn";
}
