#include <gtest/gtest.h>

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

TEST(MapTileLevel, aGlobeSmallerThanTheViewStillNarrowsTheColumns)
{
    // Half-spans of 90 degrees, 144 with the margin: every row, but only the
    // columns from -144 to 144 degrees, 1 to 14.
    MapTileLevel level(4);
    std::vector<TilePosition> tiles = level.visibleTiles(1000, 1000, 900, 0, 0);
    ASSERT_EQ(16u * 14u, tiles.size());
    EXPECT_EQ(1, tiles.front().x);
    EXPECT_EQ(14, tiles.back().x);
    EXPECT_EQ(0, tiles.front().y);
    EXPECT_EQ(15, tiles.back().y);
}

TEST(MapTileLevel, nearThePolesEveryColumnIsInView)
{
    MapTileLevel level(3);
    std::vector<TilePosition> tiles = level.visibleTiles(400, 400, 1000, 0, 80);
    ASSERT_EQ(8u * 3u, tiles.size());
    EXPECT_EQ(0, tiles.front().x);
    EXPECT_EQ(7, tiles[7].x);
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
// pole at zoom 6, a 500 x 310 view shows the first row only in its corners.
TEST(MapTileLevel, aViewCentredOnThePoleShowsTheFirstRowThatItsCornersReach)
{
    MapTileLevel level(6);
    for (double latitude : {90.0, -90.0}) {
        std::vector<TilePosition> tiles = level.visibleTiles(500, 310, 6000, 0, latitude);
        ASSERT_EQ(64u, tiles.size()) << "latitude " << latitude;
        for (int x = 0; x < 64; ++x)
            EXPECT_EQ((TilePosition{x, latitude > 0 ? 0 : 63}), tiles[x]);
    }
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
