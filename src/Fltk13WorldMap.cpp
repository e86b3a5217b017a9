#include "Fltk13WorldMap.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "GLCheck.h"
#include "shader.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Button.H>

#include "DownloadRedraw.h"
#include "Fltk13GUI.h"
#include "GroupScope.h"
#include "MapTile.h"
#include "OngoingDownload.h"

double unitVectorX = 0, unitVectorY = 0, unitVectorZ = 0;

namespace {

const float startRadius = 200.0f;
// Degrees per pixel of drag: this divided by the radius, one at the start radius.
const double dragScale = 200.0;
const double wheelFactor = 1.1;
// The circle's radius in GL units per pixel of the shorter side (0.45 / 2)
// times a mean Earth radius of 6 371 000 metres.
const double circleGroundFactor = 1433475.0;
// The radius stays within what single precision carries through the zoom formula.
const double smallestRadius = 1.0;
const double largestRadius = 1e9;
const float highestZoom = 18.5f, lowestZoom = 0.1f;
const float flagPointSize = 3;
const int circleVertices = 16;
const char *const vertexShaderFile = "../shader/Fltk13WorldMap.vertex";
const char *const fragmentShaderFile = "../shader/Fltk13WorldMap.fragment";
const char *const applyItemPath = "/Apply Position to Selection";

bool glewInitialised = false;

// Extension entry points are the same for every context of the display.
void initialiseGlewOnce()
{
    if (glewInitialised)
        return;
    GLenum status = glewInit();
    assert(status == GLEW_OK);
    (void)status;
    glGetError();  // GLEW's look-ups may leave an error behind
    glewInitialised = true;
}

// The regular dodecahedron around the origin: its corners and, for each
// face, the outward normal and the five corners counter-clockwise as seen
// from outside.
const double g = 1.61803398875, invG = 0.61803398875;
const double corners[20][3] = {
    {1, 1, 1},     {1, 1, -1},     {1, -1, 1},     {1, -1, -1},     {-1, 1, 1},      {-1, 1, -1},    {-1, -1, 1},
    {-1, -1, -1},  {0, g, invG},   {0, g, -invG},  {0, -g, invG},   {0, -g, -invG},  {invG, 0, g},   {invG, 0, -g},
    {-invG, 0, g}, {-invG, 0, -g}, {g, invG, 0},   {g, -invG, 0},   {-g, invG, 0},   {-g, -invG, 0}};
const double na = 0.525731112119, nb = 0.850650808354;
const struct {
    double normal[3];
    int corners[5];
} faces[12] = {{{0, na, nb}, {14, 12, 0, 8, 4}},    {{0, na, -nb}, {5, 9, 1, 13, 15}},
               {{0, -na, nb}, {6, 10, 2, 12, 14}},  {{0, -na, -nb}, {15, 13, 3, 11, 7}},
               {{nb, 0, na}, {17, 16, 0, 12, 2}},   {{nb, 0, -na}, {3, 13, 1, 16, 17}},
               {{-nb, 0, na}, {6, 14, 4, 18, 19}},  {{-nb, 0, -na}, {19, 18, 5, 15, 7}},
               {{na, nb, 0}, {9, 8, 0, 16, 1}},     {{na, -nb, 0}, {3, 17, 2, 10, 11}},
               {{-na, nb, 0}, {5, 18, 4, 8, 9}},    {{-na, -nb, 0}, {11, 10, 6, 19, 7}}};

}

Fltk13WorldMap::Fltk13WorldMap(int x, int y, int w, int h, const char *label)
    : Fl_Gl_Window(x, y, w, h, label), radius(startRadius)
{
    updateCircleRadius();
    initDownloads();
    end();
}

// Every download points at its tile: the downloads go before the levels,
// whose textures need the view's context.
Fltk13WorldMap::~Fltk13WorldMap()
{
    stopRedrawingForDownloads(this);
    shutdownDownloads();
    if (context() != nullptr)
        make_current();
    for (std::unique_ptr<MapTileLevel> &level : levels)
        level.reset();
}

int Fltk13WorldMap::zoomLevel(float radius)
{
    float zoom = static_cast<float>(std::log(radius) * 1.37 - 5.8);
    return static_cast<int>(std::clamp(zoom, lowestZoom, highestZoom));
}

void Fltk13WorldMap::initGL()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, w(), h());
    glOrtho(-w(), w(), -h(), h(), -mapProjectionDepth, mapProjectionDepth);
    // Tilted so that the globe's -y axis looks at the viewer and +z is up.
    glRotatef(-90, 1, 0, 0);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    CHECK_GL();
    updateCircleRadius();
    if (needsInit)
        buildGLResources();
}

void Fltk13WorldMap::buildGLResources()
{
    needsInit = false;
    // Levels 0 to 2 upload their textures through GLEW's entry points.
    initialiseGlewOnce();
    for (int zoom = 0; zoom < levelCount; ++zoom)
        levels[zoom] = std::make_unique<MapTileLevel>(zoom);
    CHECK_GL();
    shaderProgram = loadShaders(vertexShaderFile, fragmentShaderFile);
    CHECK_GL();
    GLint linked = 0;
    glGetObjectParameterivARB(shaderProgram, GL_OBJECT_LINK_STATUS_ARB, &linked);
    shaderLinked = linked != 0;
    CHECK_GL();
}

// The toolkit made a new context (the view was hidden and shown again): the
// objects of the old one went with it, so they are built again in the new
// one. The tiles go with their textures, and their downloads with them; the
// tiles in view are made, loaded or requested anew. The names of the old
// textures mean nothing to the new context, which has made none yet.
void Fltk13WorldMap::forgetGLResources()
{
    shutdownDownloads();
    initDownloads();
    for (std::unique_ptr<MapTileLevel> &level : levels)
        level.reset();
    shaderProgram = 0;
    shaderLinked = false;
    needsInit = true;
}

void Fltk13WorldMap::draw()
{
    if (!context_valid())
        forgetGLResources();
    pollDownloads();
    CHECK_GL();
    if (!valid()) {
        valid(1);
        initGL();
    }
    CHECK_GL();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The view centre comes to the middle of the view at depth 0, the globe's
    // centre radius units behind it, north up and east to the right.
    glLoadIdentity();
    glTranslatef(0, radius, 0);
    glRotatef(static_cast<float>(latitude), 1, 0, 0);
    glRotatef(static_cast<float>(longitude + 90), 0, 0, -1);
    CHECK_GL();

    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glDisable(GL_LIGHTING);
    CHECK_GL();
    glUseProgram(shaderLinked ? shaderProgram : 0);
    CHECK_GL();
    levels[zoomLevel(radius)]->draw(w(), h(), radius, longitude, latitude);
    CHECK_GL();
    glUseProgram(0);
    glDisable(GL_TEXTURE_2D);
    CHECK_GL();

    if (!flags.empty())
        drawFlags();
    glLoadIdentity();
    if (flags.empty())
        drawCentreCircle();
    CHECK_GL();
    redrawWhileDownloading(this);
}

void Fltk13WorldMap::drawFlags() const
{
    glPointSize(flagPointSize);
    // The whole-number quotient: one or two flags draw opaque, more translucent.
    glColor4f(1, 0, 0, 0.3f + static_cast<float>(2 / flags.size()));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_POINTS);
    for (const Flag &flag : flags) {
        lonLatToUnitVector(flag.longitude, flag.latitude);
        glVertex3f(static_cast<float>(radius * unitVectorX), static_cast<float>(radius * unitVectorY),
                   static_cast<float>(radius * unitVectorZ));
    }
    glEnd();
    glDisable(GL_BLEND);
}

// Eight dashes in the plane of the screen around the middle of the view, the
// area that "Apply Position to Selection" gives the selection.
void Fltk13WorldMap::drawCentreCircle() const
{
    float r = std::min(w(), h()) * 0.45f / 2;
    glColor3f(0.2f, 0.2f, 0.2f);
    glBegin(GL_LINES);
    for (int i = 0; i < circleVertices; ++i) {
        float angle = static_cast<float>(i) / circleVertices * 2 * static_cast<float>(pi);
        glVertex3f(r * std::cos(angle), 0, r * std::sin(angle));
    }
    glEnd();
}

void Fltk13WorldMap::drawDodecahedron(double x, double y, double z, float scale) const
{
    glPushMatrix();
    glTranslated(x, y, z);
    glScalef(scale, scale, scale);
    glColor4f(0, 1, 0, 1);
    glBegin(GL_POINTS);
    glVertex3f(0, 0, 0);
    glEnd();
    for (const auto &face : faces) {
        glBegin(GL_POLYGON);
        glNormal3dv(face.normal);
        for (int corner : face.corners)
            glVertex3dv(corners[corner]);
        glEnd();
    }
    glPopMatrix();
}

int Fltk13WorldMap::handle(int event)
{
    switch (event) {
    case FL_PUSH:
        if (Fl::event_button() == FL_LEFT_MOUSE) {
            lastX = Fl::event_x();
            lastY = Fl::event_y();
            return 1;
        }
        if (Fl::event_button() == FL_RIGHT_MOUSE) {
            popupMenu();
            return 1;
        }
        return 0;
    case FL_DRAG:
        pan(Fl::event_x(), Fl::event_y());
        return 1;
    case FL_MOUSEWHEEL:
        zoom(Fl::event_dy());
        return 1;
    default:
        return Fl_Gl_Window::handle(event);
    }
}

// The globe follows the pointer: one pixel is one degree at the start radius.
void Fltk13WorldMap::pan(int x, int y)
{
    double k = dragScale / radius;
    longitude -= (x - lastX) * k;
    latitude = std::clamp(latitude + (y - lastY) * k, -90.0, 90.0);
    if (longitude < -180)
        longitude += 360;
    if (longitude > 180)
        longitude -= 360;
    lastX = x;
    lastY = y;
    redraw();
}

void Fltk13WorldMap::zoom(int wheelSteps)
{
    double zoomed = radius * std::pow(wheelFactor, -wheelSteps);
    radius = static_cast<float>(std::clamp(zoomed, smallestRadius, largestRadius));
    updateCircleRadius();
    redraw();
}

// Returns once the menu has closed; the chosen item's callback has run by then.
void Fltk13WorldMap::popupMenu()
{
    char timeItem[80];
    std::time_t now = std::time(nullptr);
    std::snprintf(timeItem, sizeof timeItem, "Time is %s %i %i", std::ctime(&now), Fl::event_x_root(),
                  Fl::event_y_root());
    GroupScope outsideEveryGroup(nullptr);
    Fl_Menu_Button menu(0, 0, 80, 1);
    menu.add(timeItem);
    menu.add("Apply Position to Selection", 0, worldMapMenuCallback, &menu, 0);
    menu.add("Cancel", 0, worldMapMenuCallback, &menu, 0);
    menu.popup();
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

void worldMapMenuCallback(Fl_Widget *, void *data)
{
    char path[80] = "";
    static_cast<Fl_Menu_ *>(data)->item_pathname(path, sizeof path - 1);
    std::fprintf(stderr, "Menu Callback: %s\n", path);
    if (std::strcmp(path, applyItemPath) != 0)
        return;
    const Fltk13WorldMap *map = theGUI->getWorldMap();
    theGUI->setPositionOfSelection(map->getLongitude(), map->getLatitude(), map->getCircleRadiusMetres());
}

void lonLatToUnitVector(double longitude, double latitude)
{
    double lambda = longitude * pi / 180, phi = latitude * pi / 180;
    unitVectorX = std::cos(phi) * std::cos(lambda);
    unitVectorY = std::cos(phi) * std::sin(lambda);
    unitVectorZ = std::sin(phi);
}
