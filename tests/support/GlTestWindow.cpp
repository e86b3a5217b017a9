/*
 * Helpers for drawing with OpenGL in a test window and reading the pixels back; GlTestWindow shows
 * itself and resets the view when made, so a test can draw at once.
 */
#include "GlTestWindow.h"

#include <gtest/gtest.h>

#include "GuiTest.h"

#include <FL/Fl.H>

void showGlWindow(Fl_Gl_Window &window)
{
    window.show();
    EXPECT_TRUE(waitUntil([&window] { return window.valid(); })) << "the GL window was never drawn";
    makeGlCurrent(window);
}

void makeGlCurrent(Fl_Gl_Window &window)
{
    // GLEW is set up once per process; if the assertion fails the flag stays false and the next
    // call tries again.
    static bool glewReady = false;
    window.make_current();
    if (glewReady)
        return;
    ASSERT_EQ(GLenum{GLEW_OK}, glewInit());
    glewReady = true;
    glGetError();  // GLEW's look-ups may leave an error behind
}

void drawGlWindow(Fl_Gl_Window &window)
{
    window.redraw();
    // Fl::flush runs the pending draw now instead of at the next pass of the event loop; making
    // the context current afterwards points later reads at this window.
    Fl::flush();
    window.make_current();
}

std::vector<Rgba> readPixels(int x, int y, int width, int height)
{
    std::vector<Rgba> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    glReadBuffer(GL_BACK);
    // Alignment 1 lets rows follow each other without padding, matching the tightly packed vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Rgba readPixel(int x, int y)
{
    return readPixels(x, y, 1, 1).front();
}

void drawTexturedQuad(float left, float bottom, float right, float top)
{
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(left, bottom);
    glTexCoord2f(1, 0);
    glVertex2f(right, bottom);
    glTexCoord2f(1, 1);
    glVertex2f(right, top);
    glTexCoord2f(0, 1);
    glVertex2f(left, top);
    glEnd();
}

GlTestWindow::GlTestWindow(int width, int height) : Fl_Gl_Window(width, height, "GL test")
{
    end();
    showGlWindow(*this);
    resetView();
}

void GlTestWindow::resetView() const
{
    glViewport(0, 0, w(), h());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
