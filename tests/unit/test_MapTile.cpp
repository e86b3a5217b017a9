#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "GlobePixels.h"
#include "Fltk13WorldMap.h"
#include "MapSettings.h"
#include "MapTile.h"
#include "OngoingDownload.h"
#include "TestFiles.h"

namespace {

struct ColumnCase {
    double longitude;
    int zoom;
    int column;
};

struct RowCase {
    double latitude;
    int zoom;
    int row;
};

struct Settings {
    Settings() : cache(mapCacheDir), server(tileServerBaseUrl) {}
    ~Settings()
    {
        mapCacheDir = cache;
        tileServerBaseUrl = server;
    }
    std::string cache, server;
};

using TileSet = std::set<std::pair<int, int>>;  // column, row

const double mercatorEdge = 85.0511287798066;

// The margin a level adds beyond what a view reaches, by how many of the
// view's shorter sides fit into the globe's radius.
double levelMargin(const GlobePixels &view)
{
    double s = view.radius / std::min(view.w, view.h);
    return s < 2 ? 1.6 : s < 4 ? 1.45 : s < 6 ? 1.2 : 1;
}

// What the pixels of a view show of the globe: the tiles under their
// middles; those under some part of a pixel, the middles' and those in the
// strip between the outermost middles and the view's sides, found at the
// pixels' corners there; and how far their areas reach.
struct PixelReach {
    TileSet tiles, touched;
    double north = -90, south = 90;
    double west = 0, east = 0;  // degrees east of the view centre's longitude

    void take(const GlobePixels &view, const GlobePoint &point)
    {
        if (!point.shown)
            return;
        north = std::max(north, point.latitude);
        south = std::min(south, point.latitude);
        double eastward = std::remainder(point.longitude - view.longitude, 360);
        west = std::min(west, eastward);
        east = std::max(east, eastward);
    }

    // Where the globe ends between two points of the screen, the first
    // shown and the second not: found by halving the segment.
    void takeOutline(const GlobePixels &view, double x0, double y0, double x1, double y1)
    {
        for (int i = 0; i < 40; ++i) {
            double x = (x0 + x1) / 2, y = (y0 + y1) / 2;
            bool shown = view.at(x, y).shown;
            (shown ? x0 : x1) = x;
            (shown ? y0 : y1) = y;
        }
        take(view, view.at(x0, y0));
    }

    // Between two neighbouring corners of pixels.
    void takeBetween(const GlobePixels &view, const GlobePoint &a, double xa, double ya, const GlobePoint &b,
                     double xb, double yb)
    {
        if (a.shown && !b.shown)
            takeOutline(view, xa, ya, xb, yb);
        if (b.shown && !a.shown)
            takeOutline(view, xb, yb, xa, ya);
    }
};

// Gathers the tiles of points of the globe, most of which share the tile of
// the point before them.
class TileGathering {
public:
    TileGathering(TileSet &tiles, int zoom) : tiles(tiles), zoom(zoom) {}

    void add(const GlobePoint &point)
    {
        if (!point.shown || std::abs(point.latitude) >= mercatorEdge)
            return;
        std::pair<int, int> tile{lonToTileX(point.longitude, zoom), latToTileY(point.latitude, zoom)};
        if (tile != last)
            tiles.insert(tile);
        last = tile;
    }

private:
    TileSet &tiles;
    int zoom;
    std::pair<int, int> last{-1, -1};
};

PixelReach pixelReach(const GlobePixels &view, int zoom)
{
    PixelReach reach;
    TileGathering middles(reach.tiles, zoom);
    for (int column = 0; column < view.w; ++column)
        for (int row = 0; row < view.h; ++row)
            middles.add(view.ofPixel(column, row));
    // The pixels' areas: their corners, and the globe's outline between them.
    reach.touched = reach.tiles;
    TileGathering corners(reach.touched, zoom);
    std::vector<GlobePoint> below(view.w + 1), row(view.w + 1);
    for (int j = 0; j <= view.h; ++j) {
        double y = 2 * j - view.h;
        for (int i = 0; i <= view.w; ++i) {
            double x = 2 * i - view.w;
            row[i] = view.at(x, y);
            if (i == 0 || i == view.w || j == 0 || j == view.h)
                corners.add(row[i]);
            reach.take(view, row[i]);
            if (i > 0)
                reach.takeBetween(view, row[i - 1], x - 2, y, row[i], x, y);
            if (j > 0)
                reach.takeBetween(view, below[i], x, y - 2, row[i], x, y);
        }
        std::swap(below, row);
    }
    return reach;
}

// Every tile of the rows and columns that the pixels reach, each way from
// the view centre widened by the level's margin; every column when a pole
// is in view.
TileSet reachedTiles(const PixelReach &reach, const GlobePixels &view, int zoom)
{
    double margin = levelMargin(view);
    int size = 1 << zoom;
    int firstRow = latToTileY(std::min(90.0, view.latitude + (reach.north - view.latitude) * margin), zoom);
    int lastRow = latToTileY(std::max(-90.0, view.latitude - (view.latitude - reach.south) * margin), zoom);
    auto column = [&](double eastward) {
        return static_cast<int>(std::floor((view.longitude + eastward * margin + 180) / 360 * size));
    };
    int firstColumn = column(reach.west), lastColumn = column(reach.east);
    if (view.showsPole(true) || view.showsPole(false) || lastColumn - firstColumn + 1 >= size) {
        firstColumn = 0;
        lastColumn = size - 1;
    }
    TileSet tiles;
    for (int y = firstRow; y <= lastRow; ++y)
        for (int x = firstColumn; x <= lastColumn; ++x)
            tiles.insert({(x % size + size) % size, y});
    return tiles;
}

TileSet without(const TileSet &tiles, const TileSet &taken)
{
    TileSet left;
    std::set_difference(tiles.begin(), tiles.end(), taken.begin(), taken.end(), std::inserter(left, left.end()));
    return left;
}

// The columns of each row, in the order listed.
std::map<int, std::vector<int>> columnsByRow(const std::vector<TilePosition> &positions)
{
    std::map<int, std::vector<int>> rows;
    for (const TilePosition &position : positions)
        rows[position.y].push_back(position.x);
    return rows;
}

std::string listed(const TileSet &tiles)
{
    std::ostringstream text;
    for (const auto &tile : tiles)
        text << " (" << tile.first << ", " << tile.second << ")";
    return text.str();
}

}

TEST(TileArithmetic, longitudesFallIntoColumnsFromTheAntimeridianEastwards)
{
    const ColumnCase cases[] = {
        {-180, 0, 0}, {180, 0, 0}, {-180, 5, 0}, {180, 5, 0}, {0, 1, 1},      {-0.001, 1, 0},
        {179.99, 3, 7}, {-190, 3, 7}, {190, 3, 0}, {539, 3, 7}, {44.99, 3, 4}, {45, 3, 5},
    };
    for (const ColumnCase &c : cases)
        EXPECT_EQ(c.column, lonToTileX(c.longitude, c.zoom)) << c.longitude << " at zoom " << c.zoom;
}

TEST(TileArithmetic, latitudesFallIntoRowsFromTheNorthClampedToTheMercatorSquare)
{
    const RowCase cases[] = {
        {90, 3, 0}, {-90, 3, 7}, {90, 18, 0}, {-90, 18, 262143}, {0, 3, 4},  {0.0001, 3, 3},
        {89, 3, 0}, {-89, 3, 7}, {100, 3, 0}, {-100, 3, 7},      {60, 0, 0}, {41, 3, 2},
    };
    for (const RowCase &c : cases)
        EXPECT_EQ(c.row, latToTileY(c.latitude, c.zoom)) << c.latitude << " at zoom " << c.zoom;
}

TEST(TileArithmetic, tileEdgesGiveTheirDegrees)
{
    for (int zoom : {0, 3, 18}) {
        EXPECT_NEAR(85.0511287798066, tileYToLat(0, zoom), 1e-12);
        EXPECT_NEAR(-85.0511287798066, tileYToLat(1 << zoom, zoom), 1e-12);
        EXPECT_DOUBLE_EQ(-180, tileXToLon(0, zoom));
        EXPECT_DOUBLE_EQ(180, tileXToLon(1 << zoom, zoom));
    }
    EXPECT_DOUBLE_EQ(0, tileXToLon(1, 1));
    EXPECT_NEAR(0, tileYToLat(4, 3), 1e-12);
    EXPECT_DOUBLE_EQ(-157.5, tileXToLon(0.5, 3));
}

TEST(TileArithmetic, zeroPadFillsToTheWidthAndNeverShortens)
{
    EXPECT_EQ("07", zeroPad(7, 2));
    EXPECT_EQ("18", zeroPad(18, 2));
    EXPECT_EQ("000123", zeroPad(123, 6));
    EXPECT_EQ("1234567", zeroPad(1234567, 6));
    EXPECT_EQ("000000", zeroPad(0, 6));
}

TEST(MapTile, aTileKnowsItsCacheFileAndAddressAndWritesThePath)
{
    Settings kept;
    mapCacheDir = "/cache root/";
    tileServerBaseUrl = "http://127.0.0.1:9/";
    OutputCapture output;
    MapTile tile(3, 4, 2);
    output.stop();
    EXPECT_EQ("/cache root/03/000004/000002.dds", tile.getDdsPath());
    EXPECT_EQ("/cache root/03/000004/000002.dds\n", output.out());
    EXPECT_EQ("http://127.0.0.1:9/cycle/3/4/2.png", tileUrl(3, 4, 2));
    EXPECT_EQ("http://127.0.0.1:9/cycle/18/262143/0.png", tileUrl(18, 262143, 0));
    EXPECT_FALSE(tile.hasTexture());
}

TEST(MapTile, aTileSpansItsShareOfTheMercatorSquare)
{
    OutputCapture quiet;
    MapTile tile(1, 1, 0);
    EXPECT_DOUBLE_EQ(0, tile.west());
    EXPECT_DOUBLE_EQ(180, tile.east());
    EXPECT_NEAR(85.0511287798066, tile.north(), 1e-12);
    EXPECT_NEAR(0, tile.south(), 1e-12);
}

TEST(MapTileLevel, keysAreRowMajorAndReachTwoToTheThirtySixthAtZoom18)
{
    MapTileLevel level(18);
    EXPECT_EQ(0u, level.tileCount());
    EXPECT_EQ((int64_t{1} << 36) - 1, level.tileKey(262143, 262143));
    EXPECT_EQ(int64_t{262144}, level.tileKey(0, 1));
    EXPECT_EQ(int64_t{262143}, level.tileKey(262143, 0));
}

TEST(MapTileLevel, aViewOfTheEquatorAtZoom3WithItsMarginShowsFourTiles)
{
    MapTileLevel level(3);
    std::vector<TilePosition> expected = {{3, 3}, {4, 3}, {3, 4}, {4, 4}};
    EXPECT_EQ(expected, level.visibleTiles(400, 400, 1000, 0, 0));
}

TEST(MapTileLevel, aViewAcrossTheAntimeridianWalksEastThroughColumnZero)
{
    MapTileLevel level(4);
    std::vector<TilePosition> expected = {{15, 7}, {0, 7}, {15, 8}, {0, 8}};
    EXPECT_EQ(expected, level.visibleTiles(300, 300, 2000, 179, 0));
}

// The program's map of 500 x 310 pixels at the first and the last wheel step
// of each level, a tall one, and one that holds the whole globe of level 3,
// its outline cut by the projection's far plane; near the antimeridian and
// at every latitude from pole to pole. Then tall views whose globe, as the
// far plane cuts it, lies between their half-width and half-height, so that
// only their sides and the rim bound what they show; and larger windows with
// a pole in view at the first wheel step of a level. Where the level adds
// no margin (from level 6 on in every view), the walk lists at most 1.3
// times the tiles under some part of a pixel.
TEST(MapTileLevel, everyTileThatAPixelShowsIsListedAndNothingBeyondWhatThePixelsReachWithTheMargin)
{
    const std::vector<double> poleToPole = {0.0, 60.0, 80.0, 85.0, 90.0, -60.0, -80.0, -85.0, -90.0};
    struct View {
        int zoom, w, h, wheelSteps;
        std::vector<double> latitudes;
    };
    const View views[] = {{3, 500, 310, 12, poleToPole}, {3, 500, 310, 19, poleToPole},
                          {3, 640, 640, 12, poleToPole}, {4, 500, 310, 20, poleToPole},
                          {4, 500, 310, 27, poleToPole}, {5, 500, 310, 28, poleToPole},
                          {5, 500, 310, 34, poleToPole}, {5, 310, 500, 28, poleToPole},
                          {6, 500, 310, 35, poleToPole}, {6, 500, 310, 42, poleToPole},
                          {7, 500, 310, 43, poleToPole}, {7, 500, 310, 50, poleToPole},
                          {8, 500, 310, 51, poleToPole}, {8, 500, 310, 57, poleToPole},
                          {3, 200, 600, 12, {-15.0, 0.0, 40.0, 75.0, -89.0}},
                          {3, 100, 900, 17, {-15.0, 0.0, 40.0, 75.0, -89.0}},
                          {4, 120, 1000, 20, {-15.0, 60.0}},
                          {4, 150, 1300, 24, {-15.0, 40.0, 75.0}},
                          {6, 500, 310, 35, {87.0, -87.0}},
                          {6, 960, 470, 35, {85.25}},
                          {7, 960, 470, 43, {88.0}},
                          {8, 1900, 1150, 51, {88.0}}};
    for (const View &v : views)
        for (double latitude : v.latitudes) {
            double radius = 200 * std::pow(1.1, v.wheelSteps);
            ASSERT_EQ(v.zoom, Fltk13WorldMap::zoomLevel(static_cast<float>(radius)));
            GlobePixels view(v.w, v.h, radius, 175, latitude);
            MapTileLevel level(v.zoom);
            std::vector<TilePosition> positions = level.visibleTiles(v.w, v.h, radius, 175, latitude);
            TileSet tiles;
            for (const TilePosition &position : positions)
                tiles.insert({position.x, position.y});
            PixelReach reach = pixelReach(view, v.zoom);
            std::string where = "zoom " + std::to_string(v.zoom) + ", " + std::to_string(v.w) + " x " +
                                std::to_string(v.h) + ", radius " + std::to_string(radius) + ", latitude " +
                                std::to_string(latitude) + ":";
            EXPECT_EQ(positions.size(), tiles.size()) << where << " a tile listed twice";
            TileSet missing = without(reach.tiles, tiles);
            EXPECT_TRUE(missing.empty()) << where << " " << missing.size() << " of the " << reach.tiles.size()
                                         << " tiles that pixels show are not listed:" << listed(missing);
            TileSet beyond = without(tiles, reachedTiles(reach, view, v.zoom));
            EXPECT_TRUE(beyond.empty()) << where << " listed beyond the reach and margin:" << listed(beyond);
            if (levelMargin(view) == 1) {
                EXPECT_LE(tiles.size(), 1.3 * reach.touched.size())
                    << where << " listed " << tiles.size() << " where " << reach.touched.size() << " can show";
            }
        }
}

TEST(MapTileLevel, aGlobeSmallerThanTheViewStillNarrowsTheColumns)
{
    // The projection's far plane, 400 units deep, leaves of a globe of
    // radius 900 the cap within 56.25 degrees of the view centre: every row
    // with the margin. The equator's rows take the columns from -90 to 90
    // degrees with the margin; the first and the last row, drawn in by the
    // margin to 51.7 degrees, where the cap reaches 26.3 degrees east and
    // west, 42.1 with the margin, four.
    MapTileLevel level(4);
    std::map<int, std::vector<int>> rows = columnsByRow(level.visibleTiles(1000, 1000, 900, 0, 0));
    ASSERT_EQ(16u, rows.size());
    EXPECT_EQ(0, rows.begin()->first);
    const std::vector<int> equator = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, nearThePoles = {6, 7, 8, 9};
    EXPECT_EQ(equator, rows[7]);
    EXPECT_EQ(equator, rows[8]);
    EXPECT_EQ(nearThePoles, rows[0]);
    EXPECT_EQ(nearThePoles, rows[15]);
}

// The pole shows inside the view, 174 units above its middle. The rows all
// around it, to 66.5 degrees, list every column, and so does the next, down
// to 41 degrees, once the margin stretches its longitudes. Below, the view
// reaches only in its lower corners (48 degrees), from 24.3 to 41.8 degrees
// east and west of the centre's meridian, 60.6 with the margin.
TEST(MapTileLevel, theRowsAroundAPoleInViewListEveryColumnAndTheRowsBelowTheirOwn)
{
    MapTileLevel level(3);
    std::map<int, std::vector<int>> rows = columnsByRow(level.visibleTiles(400, 400, 1000, 0, 80));
    ASSERT_EQ(4u, rows.size());
    const std::vector<int> everyColumn = {0, 1, 2, 3, 4, 5, 6, 7}, lowerCorners = {2, 3, 4, 5};
    EXPECT_EQ(everyColumn, rows[0]);
    EXPECT_EQ(everyColumn, rows[1]);
    EXPECT_EQ(everyColumn, rows[2]);
    EXPECT_EQ(lowerCorners, rows[3]);
}

TEST(MapTileLevel, aViewWhollyBeyondTheMercatorSquareShowsNoTile)
{
    MapTileLevel level(18);
    const struct {
        int w, h;
        double latitude;
    } beyond[] = {{500, 310, 90}, {500, 310, -89.9}, {1280, 1024, 86}, {1280, 1024, -85.1}, {310, 500, 85.06}};
    for (const auto &view : beyond)
        EXPECT_TRUE(level.visibleTiles(view.w, view.h, 4e7, 30, view.latitude).empty())
            << view.w << " x " << view.h << " at latitude " << view.latitude;
    std::vector<TilePosition> edge = level.visibleTiles(500, 310, 4e7, 30, 85.0511);
    ASSERT_FALSE(edge.empty());
    EXPECT_LT(edge.size(), 100u);
    EXPECT_EQ(0, edge.front().y);
}

// The view's corners reach further than its top and bottom: centred on the
// pole at zoom 6, a 500 x 310 view shows the square's edge, 517.6 units from
// its middle, only between 15 and 36.8 degrees off its horizontal middle
// line, toward its corners; and in each corner (84.39 degrees) the second
// row, which begins at 84.55. Seen from above a pole, a point at that angle
// lies 90 degrees plus or minus it east or west of the centre's meridian.
TEST(MapTileLevel, aViewCentredOnThePoleShowsTheRowsThatItsCornersReach)
{
    const double edge = 6000 * std::cos(mercatorEdge / degreesPerRadian);
    const double fromMiddleLine = std::acos(500 / edge) * degreesPerRadian;
    const double toCorner = std::asin(310 / edge) * degreesPerRadian;
    const double cornerAngle = std::atan2(310, 500) * degreesPerRadian;
    std::vector<int> edgeColumns, cornerColumns;
    for (double side : {-90.0, 90.0}) {
        for (double from : {side - toCorner, side + fromMiddleLine})
            for (int x = lonToTileX(from, 6); x <= lonToTileX(from + toCorner - fromMiddleLine, 6); ++x)
                edgeColumns.push_back(x);
        for (double corner : {side - cornerAngle, side + cornerAngle})
            cornerColumns.push_back(lonToTileX(corner, 6));
    }
    MapTileLevel level(6);
    for (double latitude : {90.0, -90.0}) {
        std::map<int, std::vector<int>> rows = columnsByRow(level.visibleTiles(500, 310, 6000, 0, latitude));
        ASSERT_EQ(2u, rows.size()) << "latitude " << latitude;
        EXPECT_EQ(edgeColumns, rows[latitude > 0 ? 0 : 63]) << "latitude " << latitude;
        EXPECT_EQ(cornerColumns, rows[latitude > 0 ? 1 : 62]) << "latitude " << latitude;
    }
    EXPECT_EQ(20u, edgeColumns.size());
    EXPECT_TRUE(level.visibleTiles(500, 310, 12000, 0, 90).empty()) << "a view of less of the globe reaches none";
}

TEST(MapTileLevel, theWholeLevelsComeOnlyFromTheCacheAndNeverDownload)
{
    Settings kept;
    TempFolder cache;
    mapCacheDir = cache.path() + "/";
    OutputCapture construction;
    MapTileLevel level(2);
    construction.stop();
    OutputCapture drawing;
    level.draw(400, 400, 500, 30, 10);
    drawing.stop();
    EXPECT_EQ(16u, level.tileCount());
    EXPECT_FALSE(level.findTile(3, 3)->hasTexture());
    EXPECT_EQ(16u, level.visibleTiles(100, 100, 1e7, 120, -60).size());
    EXPECT_EQ(0u, construction.out().find(mapCacheDir + "02/000000/000000.dds\n" + mapCacheDir +
                                          "02/000000/000001.dds\n"));
    EXPECT_EQ("", drawing.out()) << "draw made or requested a tile";
}
