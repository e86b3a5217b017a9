#ifndef TOLVEX_TILE_VIEW_H
#define TOLVEX_TILE_VIEW_H

#include <memory>
#include <string>
#include <vector>

#include "GlTestWindow.h"
#include "MapTile.h"

// A GL window that draws one tile level as the map view does: the downloads
// advanced first, the globe turned so that the view centre is in the middle,
// the level's tiles in view, and while downloads are in flight the next
// redraw asked for. The level is made in the first drawing, which showing
// the window brings; the window is shown by its constructor.
class TileView : public Fl_Gl_Window {
public:
    TileView(int zoom, int width, int height, double radius, double longitude = 0, double latitude = 0);
    ~TileView() override;

    MapTileLevel &level() { return *tileLevel; }
    // The drawings asked for with redraw(), not those of an exposed window.
    int redraws() const { return redrawCount; }

    // Where a point of the globe shows, in readPixel's coordinates (from the
    // lower left of the window).
    struct Point {
        int x, y;
    };
    Point windowPointOf(double pointLongitude, double pointLatitude) const;

protected:
    void draw() override;

private:
    int zoom;
    double radius, longitude, latitude;
    std::unique_ptr<MapTileLevel> tileLevel;
    int redrawCount = 0;
};

// The four tiles of zoom 3 that meet at longitude 0, latitude 0, each in a
// colour of its own (an ImageMagick name and what reads back), with a point
// of the globe inside each.
struct ColouredTile {
    int x, y;
    std::string colour;
    Rgba pixel;
    double longitude, latitude;
};
extern const std::vector<ColouredTile> equatorTiles;

// The pixel of the current context where the view shows that point.
Rgba pixelAt(const TileView &view, double longitude, double latitude);

#endif
