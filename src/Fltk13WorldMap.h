#ifndef TOLVEX_FLTK13_WORLD_MAP_H
#define TOLVEX_FLTK13_WORLD_MAP_H

#include <array>
#include <memory>
#include <vector>

#include <FL/Fl_Gl_Window.H>

class Fl_Widget;
class MapTileLevel;

// The globe view: pans with the left mouse button, zooms with the wheel,
// marks the positions of the selected photographs and offers, on the right
// button, to give the selection the position of the view centre.
class Fltk13WorldMap : public Fl_Gl_Window {
public:
    // One photograph position shown on the map.
    struct Flag {
        double longitude;   // degrees
        double latitude;    // degrees
        float uncertainty;  // metres; stored, not drawn
    };

    Fltk13WorldMap(int x, int y, int w, int h, const char *label = nullptr);
    ~Fltk13WorldMap() override;

    void draw() override;
    int handle(int event) override;

    // Projection, viewport and depth test for the current size; in a context
    // that has none of them yet also the tile levels and the shader program.
    void initGL();

    // Changes the markers; the caller asks for the redraw.
    void addFlag(double longitude, double latitude, float uncertainty);
    void clearFlags();

    // The ground radius of the centre circle follows the view's size and zoom.
    void updateCircleRadius();

    // A green dodecahedron with a point at its centre, at a place in globe
    // coordinates under the current modelview matrix.
    void drawDodecahedron(double x, double y, double z, float scale) const;

    // The zoom level, 0 to 18, whose tiles show the globe at this radius.
    static int zoomLevel(float radius);
    static const int levelCount = 19;

    double getLongitude() const { return longitude; }
    double getLatitude() const { return latitude; }
    float getRadius() const { return radius; }
    float getCircleRadiusMetres() const { return circleRadiusMetres; }
    int getLevel() const { return zoomLevel(radius); }
    const std::vector<Flag> &getFlags() const { return flags; }
    MapTileLevel *getTileLevel(int zoom) const { return levels[zoom].get(); }
    unsigned int getShaderProgram() const { return shaderProgram; }
    bool isShaderLinked() const { return shaderLinked; }

private:
    void forgetGLResources();
    void buildGLResources();
    void pan(int x, int y);
    void zoom(int wheelSteps);
    void popupMenu();
    void drawFlags() const;
    void drawCentreCircle() const;

    double longitude = 0;
    double latitude = 0;
    float radius;
    float circleRadiusMetres = 0;
    std::array<std::unique_ptr<MapTileLevel>, levelCount> levels;
    unsigned int shaderProgram = 0;
    // A program that did not link is never put in use: the tiles then draw
    // with fixed-function texturing.
    bool shaderLinked = false;
    int lastX = 0, lastY = 0;
    std::vector<Flag> flags;
    bool needsInit = true;
};

// Runs the chosen item of the view's popup menu; data is the menu button.
void worldMapMenuCallback(Fl_Widget *widget, void *data);

// The circle constant of the globe's geometry, in double precision.
const double pi = 3.141592653589793;
const double degreesPerRadian = 180 / pi;

// How far the view's projection reaches in front of and behind the screen,
// in GL units: of a globe larger than that, only what lies within that
// depth of its point at the view centre shows.
const double mapProjectionDepth = 400;

// The unit vector of a position in globe coordinates (+x toward longitude 0
// on the equator, +y toward longitude 90 east, +z toward the north pole),
// left in unitVectorX, unitVectorY and unitVectorZ for the caller to read at once.
void lonLatToUnitVector(double longitude, double latitude);
extern double unitVectorX, unitVectorY, unitVectorZ;

#endif
