/*
 * Checks GlTestWindow's helpers: what a test draws straight into the window's context reads back
 * by pixel, and a window the toolkit draws reads back after showGlWindow and drawGlWindow.
 */
#include <gtest/gtest.h>

#include "GlTestWindow.h"

namespace {

// Fills itself with one colour whenever the toolkit draws it.
class FilledWindow : public Fl_Gl_Window {
public:
    FilledWindow() : Fl_Gl_Window(40, 30, "filled") { end(); }
    float red = 0;

protected:
    void draw() override
    {
        glClearColor(red, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

}

TEST(GlTestWindowTest, whatATestDrawsReadsBackFromTheBackBuffer)
{
    GlTestWindow window(32, 16);
    ASSERT_NE(nullptr, glCreateShaderObjectARB) << "GLEW initialised";
    window.resetView();
    glColor3f(0, 1, 0);
    glBegin(GL_QUADS);
    glVertex2f(0, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(0, 1);
    glEnd();
    EXPECT_EQ((Rgba{0, 0, 0, 255}), readPixel(3, 3));
    EXPECT_EQ((Rgba{0, 255, 0, 255}), readPixel(20, 12));
    EXPECT_EQ(size_t{32 * 16}, readPixels(0, 0, 32, 16).size());
    EXPECT_EQ(GLenum{GL_NO_ERROR}, glGetError());
}

TEST(GlTestWindowTest, aFrameThatTheToolkitDrewReadsBackAfterTheSwap)
{
    FilledWindow window;
    showGlWindow(window);
    // This is set only after the window was shown, so the expected magenta (red 1, green 0, blue
    // 1) can come only from the frame that drawGlWindow draws.
    window.red = 1;
    drawGlWindow(window);
    EXPECT_EQ((Rgba{255, 0, 255, 255}), readPixel(39, 29));
    EXPECT_EQ((Rgba{255, 0, 255, 255}), readPixel(0, 0));
}
