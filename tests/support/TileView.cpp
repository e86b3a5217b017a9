/*
 * Draws one zoom level of map tiles on a globe in a test window, turned as the map view turns it,
 * and finds the window pixel where a given longitude and latitude lands so that tests can read its
 * colour. The constructor shows the window, and its first draw makes the level. Each draw first
 * advances the downloads and, at its end, asks for another drawing while any remain. windowPointOf
 * repeats draw's turns by hand, so the two must change together.
 */
#include "TileView.h"

#include <cmath>

#include "DownloadRedraw.h"
#include "OngoingDownload.h"

namespace {

const double radiansPerDegree = 3.141592653589793 / 180;

}

const std::vector<ColouredTile> equatorTiles = {
    {3, 3, "red", {255, 0, 0, 255}, -10, 10},
    {4, 3, "lime", {0, 255, 0, 255}, 10, 10},
    {3, 4, "blue", {0, 0, 255, 255}, -10, -10},
    {4, 4, "yellow", {255, 255, 0, 255}, 10, -10},
};

TileView::TileView(int zoom, int width, int height, double radius, double longitude, double latitude)
    : Fl_Gl_Window(width, height, "tiles"), zoom(zoom), radius(radius), longitude(longitude), latitude(latitude)
{
    end();
    showGlWindow(*this);
}

TileView::~TileView()
{
    stopRedrawingForDownloads(this);
    make_current();
    tileLevel.reset();
}

void TileView::draw()
{
    makeGlCurrent(*this);
    pollDownloads();
    if (!valid()) {
        valid(1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glViewport(0, 0, w(), h());
        // A w by h viewport over a 2w by 2h box makes two GL units one pixel.
        glOrtho(-w(), w(), -h(), h(), -400, 400);
        glRotatef(-90, 1, 0, 0);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_DEPTH_TEST);
    }
    if (!tileLevel)
        tileLevel = std::make_unique<MapTileLevel>(zoom);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // Pushes the centre one radius away, so the globe's near side touches depth 0.
    glTranslatef(0, static_cast<float>(radius), 0);
    glRotatef(static_cast<float>(latitude), 1, 0, 0);
    glRotatef(static_cast<float>(longitude + 90), 0, 0, -1);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    tileLevel->draw(w(), h(), radius, longitude, latitude);
    glDisable(GL_TEXTURE_2D);
    // redraw() marks full damage and an exposure alone does not, so only the drawings that were
    // asked for are counted.
    if (damage() & FL_DAMAGE_ALL)
        ++redrawCount;
    redrawWhileDownloading(this);
}

TileView::Point TileView::windowPointOf(double pointLongitude, double pointLatitude) const
{
    // The globe turned as draw turns it, then seen along its y axis, two GL
    // units to the pixel.
    double lambda = pointLongitude * radiansPerDegree, phi = pointLatitude * radiansPerDegree;
    double x = radius * std::cos(phi) * std::cos(lambda), y = radius * std::cos(phi) * std::sin(lambda);
    double z = radius * std::sin(phi);
    double alpha = -(longitude + 90) * radiansPerDegree, beta = latitude * radiansPerDegree;
    double turnedX = x * std::cos(alpha) - y * std::sin(alpha);
    double turnedY = x * std::sin(alpha) + y * std::cos(alpha);
    double screenY = turnedY * std::sin(beta) + z * std::cos(beta);
    // The view centre gives turnedX and screenY of 0, so in a 200 by 100 window it lands at 100,
    // 50.
    return {static_cast<int>(std::lround((turnedX + w()) / 2)),
            static_cast<int>(std::lround((screenY + h()) / 2))};
}

Rgba pixelAt(const TileView &view, double longitude, double latitude)
{
    TileView::Point point = view.windowPointOf(longitude, latitude);
    return readPixel(point.x, point.y);
}
