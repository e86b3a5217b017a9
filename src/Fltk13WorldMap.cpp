#include "Fltk13WorldMap.h"

#include <algorithm>
#include <cmath>

#include <FL/Fl.H>
#include <FL/gl.h>

double unitVectorX = 0, unitVectorY = 0, unitVectorZ = 0;

namespace {

const double pi = 3.141592653589793;
const float startRadius = 200.0f;
const double wheelFactor = 1.1;
// The circle's radius in GL units per pixel of the shorter side (0.45 / 2)
// times a mean Earth radius of 6 371 000 metres.
const double circleGroundFactor = 1433475.0;
// The radius stays within what single precision carries through the zoom formula.
const double smallestRadius = 1.0;
const double largestRadius = 1e9;

}

Fltk13WorldMap::Fltk13WorldMap(int x, int y, int w, int h, const char *label)
    : Fl_Gl_Window(x, y, w, h, label), radius(startRadius)
{
    updateCircleRadius();
    end();
}

void Fltk13WorldMap::draw()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

int Fltk13WorldMap::handle(int event)
{
    if (event == FL_MOUSEWHEEL) {
        zoom(Fl::event_dy());
        return 1;
    }
    return Fl_Gl_Window::handle(event);
}

void Fltk13WorldMap::zoom(int wheelSteps)
{
    double zoomed = radius * std::pow(wheelFactor, -wheelSteps);
    radius = static_cast<float>(std::clamp(zoomed, smallestRadius, largestRadius));
    updateCircleRadius();
    redraw();
}

void Fltk13WorldMap::updateCircleRadius()
{
    circleRadiusMetres = static_cast<float>(std::min(w(), h()) * circleGroundFactor / radius);
}

void Fltk13WorldMap::addFlag(double longitude, double latitude, float uncertainty)
{
    flags.push_back(Flag{longitude, latitude, uncertainty});
}

void Fltk13WorldMap::clearFlags()
{
    flags.clear();
}

void lonLatToUnitVector(double longitude, double latitude)
{
    double lambda = longitude * pi / 180, phi = latitude * pi / 180;
    unitVectorX = std::cos(phi) * std::cos(lambda);
    unitVectorY = std::cos(phi) * std::sin(lambda);
    unitVectorZ = std::sin(phi);
}
