#include <gtest/gtest.h>

#include "DdsFiles.h"
#include "GlTestWindow.h"
#include "MapSettings.h"
#include "MapTile.h"
#include "OngoingDownload.h"
#include "TestFiles.h"
#include "TileServer.h"
#include "TileView.h"

namespace {

const Rgba red{255, 0, 0, 255}, lime{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};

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
