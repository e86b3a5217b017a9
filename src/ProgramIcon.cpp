/*
 * Draws the program's icon pixel by pixel into RGBA images that are kept for the rest of the run.
 * Each pixel's centre is tested against a disc and a ten-corner star outline.
 */
#include "ProgramIcon.h"

#include <FL/Fl_RGB_Image.H>

namespace {

// A five-pointed star standing on a point, as fractions of the icon's side.
const double starX[] = {0.47, 0.62, 0.96, 0.71, 0.83, 0.54, 0.28, 0.33, 0.05, 0.38};
const double starY[] = {0.94, 0.64, 0.66, 0.42, 0.11, 0.27, 0.05, 0.39, 0.57, 0.62};

bool insideStar(double x, double y)
{
    bool inside = false;
    // Even-odd test: each edge that straddles y and crosses to the right of x flips the result. j
    // trails i, so the edge from the last corner back to the first is counted too.
    for (int i = 0, j = 9; i < 10; j = i++) {
        if ((starY[i] > y) != (starY[j] > y) &&
            x < (starX[j] - starX[i]) * (y - starY[i]) / (starY[j] - starY[i]) + starX[i])
            inside = !inside;
    }
    return inside;
}

Fl_RGB_Image *drawIcon(int side)
{
    uchar *pixels = new uchar[side * side * 4];
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            double x = (column + 0.5) / side, y = (row + 0.5) / side;
            double dx = x - 0.5, dy = y - 0.5;
            uchar *pixel = pixels + (row * side + column) * 4;
            bool disc = dx * dx + dy * dy <= 0.25;
            bool star = insideStar(x, y);
            pixel[0] = star ? 255 : 40;
            pixel[1] = star ? 200 : 90;
            pixel[2] = star ? 0 : 160;
            pixel[3] = (star || disc) ? 255 : 0;
        }
    }
    Fl_RGB_Image *icon = new Fl_RGB_Image(pixels, side, side, 4);
    // The image then frees the pixel buffer with delete[] when it is destroyed.
    icon->alloc_array = 1;
    return icon;
}

}

const Fl_RGB_Image **programIcons()
{
    static const Fl_RGB_Image *icons[] = {drawIcon(16), drawIcon(32), drawIcon(64)};
    return icons;
}

int programIconCount()
{
    return 3;
}
