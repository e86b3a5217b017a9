#ifndef TOLVEX_FLTK13_WORLD_MAP_H
#define TOLVEX_FLTK13_WORLD_MAP_H

#include <vector>

#include <FL/Fl_Gl_Window.H>

// The globe view: pans with the left mouse button, zooms with the wheel and
// marks the positions of the selected photographs.
class Fltk13WorldMap : public Fl_Gl_Window {
public:
    // One photograph position shown on the map.
    struct Flag {
        double longitude;   // degrees
        double latitude;    // degrees
        float uncertainty;  // metres; stored, not drawn
    };

    Fltk13WorldMap(int x, int y, int w, int h, const char *label = nullptr);

    void draw() override;
    int handle(int event) override;

    // Changes the markers; the caller asks for the redraw.
    void addFlag(double longitude, double latitude, float uncertainty);
    void clearFlags();

    // The ground radius of the centre circle follows the view's size and zoom.
    void updateCircleRadius();

    double getLongitude() const { return longitude; }
    double getLatitude() const { return latitude; }
    float getRadius() const { return radius; }
    float getCircleRadiusMetres() const { return circleRadiusMetres; }
    const std::vector<Flag> &getFlags() const { return flags; }

private:
    void zoom(int wheelSteps);

    double longitude = 0;
    double latitude = 0;
    float radius;
    float circleRadiusMetres = 0;
    std::vector<Flag> flags;
};

// The unit vector of a position in globe coordinates (+x toward longitude 0
// on the equator, +y toward longitude 90 east, +z toward the north pole),
// left in unitVectorX, unitVectorY and unitVectorZ for the caller to read at once.
void lonLatToUnitVector(double longitude, double latitude);
extern double unitVectorX, unitVectorY, unitVectorZ;

#endif
