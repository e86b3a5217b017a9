#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include <FL/Fl.H>

#include "DdsFiles.h"
#include "GlTestWindow.h"
#include "GlobePixels.h"
#include "MapSettings.h"
#include "MapTile.h"
#include "OngoingDownload.h"
#include "TestFiles.h"
#include "TileServer.h"
#include "TileView.h"

namespace {

const Rgba red{255, 0, 0, 255}, lime{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255},
    black{0, 0, 0, 255};

// Tiles in a cache of the test's own; any download goes to a port where
// nothing listens.
class MapTileLevelTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedCache = mapCacheDir;
        savedServer = tileServerBaseUrl;
        mapCacheDir = cache.path() + "/";
        tileServerBaseUrl = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
        initDownloads();
    }

    void TearDown() override
    {
        shutdownDownloads();
        mapCacheDir = savedCache;
        tileServerBaseUrl = savedServer;
    }

    // The tile's DDS file in the cache, as the converter writes it.
    void cacheTile(int zoom, int x, int y, const std::string &colour)
    {
        std::string png = images / (colour + ".png");
        if (!fileExists(png))
            writeSolidPng(png, 256, colour);
        makeFolder(columnFolderPath(zoom, x));
        convertWithNvcompress(png, columnFolderPath(zoom, x) + "/" + zeroPad(y, 6) + ".dds");
    }

    std::string ddsPath(int zoom, int x, int y) const
    {
        return columnFolderPath(zoom, x) + "/" + zeroPad(y, 6) + ".dds";
    }

    // Redraws as the event loop does until no download is left.
    void drawUntilCollected()
    {
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (downloadsInFlight() && std::chrono::steady_clock::now() < giveUp)
            Fl::wait(0.01);
        ASSERT_FALSE(downloadsInFlight()) << "a download was never collected";
    }

    // Frames on frames: the refused tile stays without texture, blank, and
    // its neighbours of the equator show in their colours.
    void expectBlankAmongItsNeighbours(TileView &view, const ColouredTile &refused)
    {
        for (int frame = 0; frame < 2; ++frame) {
            drawGlWindow(view);
            ASSERT_EQ(GLenum{GL_NO_ERROR}, glGetError());
            for (const ColouredTile &tile : equatorTiles) {
                bool blank = tile.x == refused.x && tile.y == refused.y;
                EXPECT_EQ(blank ? black : tile.pixel, pixelAt(view, tile.longitude, tile.latitude)) << tile.colour;
                EXPECT_EQ(!blank, view.level().findTile(tile.x, tile.y)->hasTexture()) << tile.colour;
            }
        }
    }

    TempFolder cache, images;
    std::string savedCache, savedServer;
};

}

TEST_F(MapTileLevelTest, cachedTilesAreDrawnInTheirPlacesOnTheGlobeWithoutADownload)
{
    for (const ColouredTile &tile : equatorTiles)
        cacheTile(3, tile.x, tile.y, tile.colour);
    OutputCapture output;
    TileView view(3, 400, 400, 1000);
    drawGlWindow(view);
    for (const ColouredTile &tile : equatorTiles)
        EXPECT_EQ(tile.pixel, pixelAt(view, tile.longitude, tile.latitude)) << tile.colour;
    output.stop();
    EXPECT_EQ(4u, view.level().tileCount());
    EXPECT_FALSE(downloadsInFlight());
    EXPECT_EQ(std::string::npos, output.out().find("http:")) << output.out();
}

TEST_F(MapTileLevelTest, aTileImageLiesWithItsFirstRowNorthAndItsFirstColumnWest)
{
    writeQuadrantPng(images / "world.png", 256);
    makeFolder(columnFolderPath(0, 0));
    convertWithNvcompress(images / "world.png", columnFolderPath(0, 0) + "/000000.dds");
    OutputCapture quiet;
    TileView view(0, 300, 300, 200);
    drawGlWindow(view);
    ASSERT_TRUE(view.level().findTile(0, 0)->hasTexture());
    EXPECT_EQ(red, pixelAt(view, -45, 30));
    EXPECT_EQ(lime, pixelAt(view, 45, 30));
    EXPECT_EQ(blue, pixelAt(view, -45, -30));
    EXPECT_EQ(white, pixelAt(view, 45, -30));
}

TEST_F(MapTileLevelTest, largeTilesAreBentAlongTheSphereInSubQuads)
{
    GlTestWindow window;
    struct Case {
        int zoom;
        int quads;
    };
    const Case cases[] = {{0, 100}, {1, 64}, {2, 36}, {3, 16}, {4, 4}, {5, 1}, {18, 1}};
    int primitivesPerQuad = 0;
    for (const Case &c : cases) {
        cacheTile(c.zoom, 0, 0, "red");
        OutputCapture quiet;
        MapTile tile(c.zoom, 0, 0);
        ASSERT_TRUE(tile.loadTexture());
        std::vector<GLfloat> feedback(100000);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -2, 2);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
        glRenderMode(GL_FEEDBACK);
        tile.draw(1);
        GLint values = glRenderMode(GL_RENDER);
        int primitives = 0;
        for (GLint i = 0; i < values;) {
            ASSERT_EQ(GLfloat{GL_POLYGON_TOKEN}, feedback[i]);
            i += 2 + 3 * static_cast<GLint>(feedback[i + 1]);
            ++primitives;
        }
        if (primitivesPerQuad == 0)
            primitivesPerQuad = primitives / c.quads;
        EXPECT_EQ(c.quads * primitivesPerQuad, primitives) << "zoom " << c.zoom;
    }
    EXPECT_GT(primitivesPerQuad, 0);
}

// Sides beyond what OpenGL takes: such a tile in the cache is drawn as a tile
// without file, at every start, and the map goes on drawing.
TEST_F(MapTileLevelTest, aCachedTileThatOpenGLRefusesStaysBlankWhileItsNeighboursAreDrawn)
{
    const ColouredTile &refused = equatorTiles.front();
    for (const ColouredTile &tile : equatorTiles)
        if (&tile != &refused)
            cacheTile(3, tile.x, tile.y, tile.colour);
    makeFolder(columnFolderPath(3, refused.x));
    writeBinaryFile(ddsPath(3, refused.x, refused.y), tooWideDxt1File());
    OutputCapture quiet;
    for (int start = 0; start < 2; ++start) {
        TileView view(3, 400, 400, 1000);
        expectBlankAmongItsNeighbours(view, refused);
        drawUntilCollected();
    }
}

// The server's PNG is small and valid, but of 16384 x 16384 pixels: it is
// refused on its header, before the converter would spend seconds on it and
// write a DDS file of 134 MB, and the tile stays blank for this run.
TEST_F(MapTileLevelTest, aDownloadedImageFarLargerThanATileIsRefusedWhileItsNeighboursAreDrawn)
{
    TempFolder served;
    TileServer server(served.path());
    tileServerBaseUrl = server.baseUrl();
    const ColouredTile &refused = equatorTiles.back();
    for (const ColouredTile &tile : equatorTiles)
        if (&tile == &refused)
            writeBlackPng(servedTilePath(served.path(), 3, tile.x, tile.y), 16384, 16384);
        else
            writeSolidPng(servedTilePath(served.path(), 3, tile.x, tile.y), 256, tile.colour);
    OutputCapture output;
    TileView view(3, 400, 400, 1000);
    drawUntilCollected();
    expectBlankAmongItsNeighbours(view, refused);
    output.stop();
    EXPECT_EQ(4u, server.answered().size());
    EXPECT_NE(std::string::npos, output.out().find("ERROR: tile image of 16384 x 16384 pixels, not 1 to 1024 a side (" +
                                                   tileUrl(3, refused.x, refused.y) + ")\n"))
        << output.out();
    std::string tileFiles = columnFolderPath(3, refused.x) + "/" + zeroPad(refused.y, 6);
    EXPECT_FALSE(fileExists(tileFiles + ".png"));
    EXPECT_FALSE(fileExists(tileFiles + ".dds")) << "the converter ran on it";
}

// Centred on the pole at zoom 6, a 500 x 310 view shows the first row only
// toward its corners, and the second row in the corners themselves (its top
// and bottom show neither). The level makes those tiles alone, and every
// pixel on the square shows its tile.
TEST_F(MapTileLevelTest, aViewCentredOnThePoleDrawsTheFirstRowsInItsCornersFromTheirTilesAlone)
{
    cacheTile(6, 0, 0, "lime");
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 2; ++y)
            if (x != 0 || y != 0) {
                makeFolder(columnFolderPath(6, x));
                std::filesystem::copy_file(ddsPath(6, 0, 0), ddsPath(6, x, y));
            }
    const int w = 500, h = 310;
    OutputCapture quiet;
    TileView view(6, w, h, 6000, 0, 90);
    drawGlWindow(view);
    std::vector<Rgba> pixels = readPixels(0, 0, w, h);
    quiet.stop();
    EXPECT_EQ(24u, view.level().tileCount()) << "20 tiles of the first row, one of the second in each corner";
    GlobePixels globe(w, h, 6000, 0, 90);
    int onTheSquare = 0, beyond = 0;
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) {
            double latitude = globe.ofPixel(column, row).latitude;
            const Rgba &pixel = pixels[row * w + column];
            // The flat tiles lie inside their outline on the globe by a little.
            if (latitude < 85.0511287798066 - 0.1) {
                EXPECT_EQ(lime, pixel) << "pixel (" << column << ", " << row << ") at latitude " << latitude;
                ++onTheSquare;
            } else if (latitude > 85.0511287798066 + 0.1) {
                EXPECT_EQ(black, pixel) << "pixel (" << column << ", " << row << ") at latitude " << latitude;
                ++beyond;
            }
        }
    EXPECT_LT(4 * 1000, onTheSquare) << "the square shows in every corner";
    EXPECT_LT(w * h / 2, beyond);
}

// A globe of radius 627.7 (level 3, twelve wheel steps from the start) inside
// a view of 640 x 640 pixels: the projection's far plane, 400 units deep,
// cuts it at 585 units from the middle, short of its outline at 627.7. Up to
// that cut every pixel shows its tile, and beyond it none.
TEST_F(MapTileLevelTest, aGlobeDeeperThanTheProjectionShowsItsTilesUpToTheFarPlaneAndNothingBeyond)
{
    cacheTile(3, 0, 0, "lime");
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            if (x != 0 || y != 0) {
                makeFolder(columnFolderPath(3, x));
                std::filesystem::copy_file(ddsPath(3, 0, 0), ddsPath(3, x, y));
            }
    const int side = 640;
    const double radius = 627.685675;
    for (double latitude : {0.0, 60.0, 90.0}) {
        OutputCapture quiet;
        TileView view(3, side, side, radius, 175, latitude);
        drawGlWindow(view);
        std::vector<Rgba> pixels = readPixels(0, 0, side, side);
        quiet.stop();
        GlobePixels globe(side, side, radius, 175, latitude);
        int lit = 0, blackInside = 0, litBeyond = 0;
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column) {
                bool drawn = !(pixels[row * side + column] == black);
                GlobePoint point = globe.ofPixel(column, row);
                if (!point.shown) {
                    litBeyond += drawn ? 1 : 0;
                    continue;
                }
                // The flat sub-quads lie up to about ten units deeper than
                // the sphere, so the far plane takes them a few pixels earlier.
                double x = 2 * (column + 0.5) - side, y = 2 * (row + 0.5) - side;
                double depth = radius - std::sqrt(radius * radius - x * x - y * y);
                if (depth > 375 || std::abs(point.latitude) > 85)
                    continue;
                ++lit;
                blackInside += drawn ? 0 : 1;
            }
        EXPECT_EQ(0, litBeyond) << "latitude " << latitude;
        EXPECT_EQ(0, blackInside) << "latitude " << latitude << ", of " << lit;
        EXPECT_LT(side * side / 2, lit);
    }
}
