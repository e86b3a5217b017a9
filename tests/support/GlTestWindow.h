#ifndef TOLVEX_GL_TEST_WINDOW_H
#define TOLVEX_GL_TEST_WINDOW_H

#include <vector>

#include <GL/glew.h>

#include <FL/Fl_Gl_Window.H>

// For tests that draw with OpenGL (Mesa's llvmpipe under the test's X server)
// and read the pixels back.

struct Rgba {
    unsigned char r, g, b, a;
    bool operator==(const Rgba &other) const
    {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
};

// Shows any GL window and returns once the toolkit has drawn it for the first
// time (the X server has mapped it); its context is then current and GLEW
// initialised. Fails the test when no first drawing comes within seconds.
void showGlWindow(Fl_Gl_Window &window);

// Makes the window's context current; initialises GLEW on the first call in
// the process, so that the extension entry points can be called.
void makeGlCurrent(Fl_Gl_Window &window);

// Redraws the window through the toolkit at once (its draw, then the buffer
// swap) and makes its context current again, for reading what it drew.
void drawGlWindow(Fl_Gl_Window &window);

// Pixels of the current context's back buffer, rows from the bottom up, (0, 0)
// being the lower left pixel. llvmpipe keeps the back buffer as it was drawn
// through the buffer swap, so this also reads what drawGlWindow drew. Windows
// in the toolkit's default mode have no alpha channel: alpha reads 255.
std::vector<Rgba> readPixels(int x, int y, int width, int height);
Rgba readPixel(int x, int y);

// A quad in white from (left, bottom) to (right, top) under the current
// matrices, texture coordinates from (0, 0) at the lower left to (1, 1) at the
// upper right, so that the first row of a texture shows at the bottom.
void drawTexturedQuad(float left, float bottom, float right, float top);

// A plain GL window, shown by its constructor with its context current, for
// tests that draw themselves between construction and readPixels. Its own
// draw draws nothing.
class GlTestWindow : public Fl_Gl_Window {
public:
    explicit GlTestWindow(int width = 64, int height = 64);

    // An orthographic projection of the unit square [-1, 1] over the whole
    // window, identity modelview, black cleared colour and depth.
    void resetView() const;

protected:
    void draw() override {}
};

#endif
