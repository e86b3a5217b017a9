#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Button.H>

#include "F13FileList.h"
#include "Fltk13GUI.h"
#include "Fltk13WorldMap.h"
#include "GlTestWindow.h"
#include "DdsFiles.h"
#include "GlobePixels.h"
#include "GuiTest.h"
#include "MDApplication.h"
#include "MDFile.h"
#include "MDFolder.h"
#include "MapSettings.h"
#include "MapTile.h"
#include "OngoingDownload.h"
#include "TestFiles.h"
#include "TileServer.h"

namespace {

// The map's size in the main window.
const int viewWidth = 500, viewHeight = 310;

struct Step {
    int dx, dy;
};

// Left press, then one drag step by (dx, dy) pixels, for each step.
void dragBy(Fltk13WorldMap &map, const std::vector<Step> &steps)
{
    for (const Step &step : steps) {
        Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
        Fl::e_x = 100;
        Fl::e_y = 100;
        EXPECT_EQ(1, map.handle(FL_PUSH));
        Fl::e_x += step.dx;
        Fl::e_y += step.dy;
        EXPECT_EQ(1, map.handle(FL_DRAG));
    }
}

void wheel(Fltk13WorldMap &map, int dy, int dx = 0)
{
    Fl::e_dy = dy;
    Fl::e_dx = dx;
    EXPECT_EQ(1, map.handle(FL_MOUSEWHEEL));
}

bool isGrey(const Rgba &pixel)
{
    return pixel.r == pixel.g && pixel.g == pixel.b && std::abs(pixel.r - 51) <= 1;
}

// Whether a grey pixel lies within two pixels of (x, y), pixels counted from
// the lower left corner.
bool greyNear(double x, double y)
{
    int left = static_cast<int>(std::floor(x)) - 2, bottom = static_cast<int>(std::floor(y)) - 2;
    for (const Rgba &pixel : readPixels(left, bottom, 5, 5))
        if (isGrey(pixel))
            return true;
    return false;
}

// Whether the first dash of the centre circle shows in a view of this size:
// the middle of the chord from angle 0 to a sixteenth of a turn.
bool firstDashShows(int width, int height)
{
    double chord = 0.1125 * std::min(width, height) * std::cos(pi / 16);
    return greyNear(width / 2.0 + chord * std::cos(pi / 16), height / 2.0 + chord * std::sin(pi / 16));
}

const Rgba black{0, 0, 0, 255}, red{255, 0, 0, 255};

std::vector<std::string> sorted(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A shown map at its size in the main window, its shader lines collected.
// Its levels are built from a cache of the test's own that holds no tile, so
// that the globe is black whatever the configured cache holds.
class Fltk13WorldMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedCache = mapCacheDir;
        mapCacheDir = cache.path() + "/";
        show();
    }

    void TearDown() override { mapCacheDir = savedCache; }

    void show()
    {
        OutputCapture capture;
        showGlWindow(map);
        capture.stop();
        shaderLines = capture.out();
    }

    // Draws a frame through the toolkit, its pixels then ready to read.
    void drawFrame()
    {
        OutputCapture capture;
        drawGlWindow(map);
        capture.stop();
        shaderLines += capture.out();
        ASSERT_EQ(GLenum{GL_NO_ERROR}, glGetError());
    }

    // Where a globe position shows, in pixels from the lower left corner: the
    // orthographic view of a globe of 100 pixels radius centred on the view centre.
    void projected(double longitude, double latitude, double &x, double &y) const
    {
        double lambda = (longitude - map.getLongitude()) * pi / 180, phi = latitude * pi / 180;
        double phi0 = map.getLatitude() * pi / 180;
        double globe = map.getRadius() / 2;
        x = map.w() / 2.0 + globe * std::cos(phi) * std::sin(lambda);
        y = map.h() / 2.0 +
            globe * (std::cos(phi0) * std::sin(phi) - std::sin(phi0) * std::cos(phi) * std::cos(lambda));
    }

    Rgba pixelOf(double longitude, double latitude) const
    {
        double x, y;
        projected(longitude, latitude, x, y);
        return readPixel(static_cast<int>(x), static_cast<int>(y));
    }

    TempFolder cache;
    std::string savedCache;
    Fltk13WorldMap map{0, 0, viewWidth, viewHeight, "world map"};
    std::string shaderLines;
};

}

TEST_F(Fltk13WorldMapTest, aFreshViewLooksAtLongitudeAndLatitudeZeroAtLevelOne)
{
    EXPECT_EQ(0, map.getLongitude());
    EXPECT_EQ(0, map.getLatitude());
    EXPECT_EQ(200.0f, map.getRadius());
    EXPECT_EQ(1, map.getLevel());
    EXPECT_EQ(static_cast<float>(viewHeight * 1433475.0 / 200), map.getCircleRadiusMetres());
    EXPECT_TRUE(map.getFlags().empty());
    EXPECT_STREQ("world map", map.label());
}

TEST_F(Fltk13WorldMapTest, theZoomLevelGrowsWithTheLogarithmOfTheRadiusFromZeroToEighteen)
{
    const struct {
        float radius;
        int level;
    } cases[] = {{1, 0},      {143, 0},      {143.2f, 1}, {200, 1},  {296.5f, 1},  {297.5f, 2},
                 {102100, 10}, {1e6f, 13}, {3.51e7f, 18}, {1e8f, 18}, {1e9f, 18}};
    for (const auto &c : cases)
        EXPECT_EQ(c.level, Fltk13WorldMap::zoomLevel(c.radius)) << "radius " << c.radius;
}

TEST_F(Fltk13WorldMapTest, eightWheelStepsForwardEnlargeTheGlobeToLevelTwo)
{
    for (int step = 0; step < 8; ++step)
        wheel(map, -1);
    EXPECT_NEAR(428.72, map.getRadius(), 0.01);
    EXPECT_EQ(2, map.getLevel());
    EXPECT_FLOAT_EQ(static_cast<float>(viewHeight * 1433475.0 / map.getRadius()), map.getCircleRadiusMetres());
    wheel(map, 8);
    EXPECT_NEAR(200, map.getRadius(), 1e-3);
}

TEST_F(Fltk13WorldMapTest, aHorizontalWheelStepIsTakenAndRedrawsWithTheRadiusUnchanged)
{
    drawFrame();
    ASSERT_EQ(0, map.damage());
    wheel(map, 0, 1);
    EXPECT_EQ(200.0f, map.getRadius());
    EXPECT_NE(0, map.damage());
}

TEST_F(Fltk13WorldMapTest, draggingMovesTheViewCentreClampedAtThePolesAndWrappedOnce)
{
    const struct {
        const char *what;
        int wheelSteps;
        std::vector<Step> steps;
        double longitude, latitude;
    } cases[] = {
        {"right moves west, one degree a pixel", 0, {{10, 0}}, -10, 0},
        {"down moves north", 0, {{0, 10}}, 0, 10},
        {"clamped at the north pole", 0, {{0, 85}, {0, 10}}, 0, 90},
        {"clamped at the south pole", 0, {{0, -95}}, 0, -90},
        {"at the pole a sideways drag keeps it", 0, {{0, 90}, {5, 0}}, -5, 90},
        {"past 180 east comes back in the west", 0, {{-175, 0}, {-10, 0}}, -175, 0},
        {"past 180 west comes back in the east", 0, {{175, 0}, {10, 0}}, 175, 0},
        {"180 east stays", 0, {{-180, 0}}, 180, 0},
        {"180 west stays", 0, {{180, 0}}, -180, 0},
        // At the smallest radius a pixel is 200 degrees: one turn is taken off, no more.
        {"wrapped by one turn only", 300, {{3, 0}}, -240, 0},
    };
    for (const auto &c : cases) {
        Fltk13WorldMap fresh(0, 0, viewWidth, viewHeight);
        wheel(fresh, c.wheelSteps);
        dragBy(fresh, c.steps);
        EXPECT_DOUBLE_EQ(c.longitude, fresh.getLongitude()) << c.what;
        EXPECT_DOUBLE_EQ(c.latitude, fresh.getLatitude()) << c.what;
    }
}

TEST_F(Fltk13WorldMapTest, aDragPixelIsTwoHundredDegreesDividedByTheRadius)
{
    for (int step = 0; step < 8; ++step)
        wheel(map, -1);
    float circle = map.getCircleRadiusMetres();
    dragBy(map, {{10, -4}});
    EXPECT_DOUBLE_EQ(-10 * 200.0 / map.getRadius(), map.getLongitude());
    EXPECT_DOUBLE_EQ(-4 * 200.0 / map.getRadius(), map.getLatitude());
    EXPECT_EQ(circle, map.getCircleRadiusMetres());
}

TEST_F(Fltk13WorldMapTest, onlyTheLeftAndRightButtonsAreTaken)
{
    Fl::e_keysym = FL_Button + FL_MIDDLE_MOUSE;
    EXPECT_EQ(0, map.handle(FL_PUSH));
}

TEST_F(Fltk13WorldMapTest, aFlagShowsAsARedPointWhereItsPositionIsProjected)
{
    const struct {
        std::vector<Step> view;
        double longitude, latitude;
    } cases[] = {{{}, 0, 0}, {{}, 20, 10}, {{}, -60, -45}, {{{-30, -20}}, 30, -20}, {{}, 50, 10}};
    // The view moves from case to case; the projection follows its centre.
    for (const auto &c : cases) {
        dragBy(map, c.view);
        map.clearFlags();
        map.addFlag(c.longitude, c.latitude, 10);
        drawFrame();
        double x, y;
        projected(c.longitude, c.latitude, x, y);
        EXPECT_EQ(red, readPixel(static_cast<int>(x), static_cast<int>(y)))
            << "flag at " << c.longitude << ", " << c.latitude << " shown at " << x << ", " << y;
        EXPECT_EQ(black, readPixel(static_cast<int>(x) + 4, static_cast<int>(y)));
        EXPECT_EQ(black, readPixel(static_cast<int>(x), static_cast<int>(y) - 4));
    }
}

TEST_F(Fltk13WorldMapTest, oneOrTwoFlagsDrawOpaqueAndThreeOrMoreTranslucent)
{
    const struct {
        int count;
        int redLow, redHigh;
    } cases[] = {{1, 255, 255}, {2, 255, 255}, {3, 75, 78}, {5, 75, 78}};
    for (const auto &c : cases) {
        map.clearFlags();
        for (int i = 0; i < c.count; ++i)
            map.addFlag(-40 + 20 * i, 0, 0);
        drawFrame();
        for (int i = 0; i < c.count; ++i) {
            Rgba pixel = pixelOf(-40 + 20 * i, 0);
            EXPECT_LE(c.redLow, pixel.r) << c.count << " flags";
            EXPECT_GE(c.redHigh, pixel.r) << c.count << " flags";
            EXPECT_EQ(0, pixel.g);
        }
    }
}

TEST_F(Fltk13WorldMapTest, withoutAFlagADashedCircleShowsOnBlackAroundTheMiddle)
{
    drawFrame();
    const double r = 0.1125 * viewHeight, cx = viewWidth / 2.0, cy = viewHeight / 2.0;
    const double dash = 2 * pi / 16;
    for (int i = 0; i < 8; ++i) {
        // A dash is the chord between two vertices; the gaps lie between dashes.
        double middle = (2 * i + 0.5) * dash, chord = r * std::cos(dash / 2), gap = (2 * i + 1.5) * dash;
        EXPECT_TRUE(greyNear(cx + chord * std::cos(middle), cy + chord * std::sin(middle))) << "dash " << i;
        EXPECT_FALSE(greyNear(cx + r * std::cos(gap), cy + r * std::sin(gap))) << "gap " << i;
    }
    EXPECT_FALSE(greyNear(cx + 1.2 * r, cy));
    EXPECT_FALSE(greyNear(cx + 0.8 * r, cy));
    for (const Rgba &corner : {readPixel(0, 0), readPixel(viewWidth - 1, viewHeight - 1), readPixel(int(cx), int(cy))})
        EXPECT_EQ(black, corner);

    map.addFlag(0, 0, 0);
    EXPECT_TRUE(firstDashShows(viewWidth, viewHeight)) << "nothing changes before the redraw";
    drawFrame();
    EXPECT_FALSE(firstDashShows(viewWidth, viewHeight)) << "no circle with a flag";
}

TEST_F(Fltk13WorldMapTest, theDodecahedronIsClosedAndGreenAndLeavesTheMatrixAsItWas)
{
    drawFrame();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    // Faces wound the wrong way would leave holes once back faces are culled.
    glEnable(GL_CULL_FACE);
    map.drawDodecahedron(0, 0, 0, 40);
    glDisable(GL_CULL_FACE);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(std::vector<GLfloat>(before, before + 16), std::vector<GLfloat>(after, after + 16));
    EXPECT_EQ(GLenum{GL_NO_ERROR}, glGetError());
    // The inscribed sphere, 1.376 x 40 GL units, covers 27 pixels around the middle.
    const int cx = viewWidth / 2, cy = viewHeight / 2, inner = 26;
    std::vector<Rgba> pixels = readPixels(cx - inner, cy - inner, 2 * inner + 1, 2 * inner + 1);
    const Rgba green{0, 255, 0, 255};
    int holes = 0;
    for (int y = -inner; y <= inner; ++y)
        for (int x = -inner; x <= inner; ++x)
            if (x * x + y * y <= inner * inner && !(pixels[(y + inner) * (2 * inner + 1) + x + inner] == green))
                ++holes;
    EXPECT_EQ(0, holes);
    // The circumscribed sphere, 1.732 x 40 units, ends within 35 pixels.
    EXPECT_EQ(black, readPixel(cx + 36, cy));
    EXPECT_EQ(black, readPixel(cx, cy - 36));
}

TEST_F(Fltk13WorldMapTest, theShaderProgramIsBuiltOnceAndAResizeOnlyRedoesTheProjection)
{
    EXPECT_NE(std::string::npos, shaderLines.find("loading vertex shader: ../shader/Fltk13WorldMap.vertex\n"))
        << shaderLines;
    EXPECT_TRUE(map.isShaderLinked());
    unsigned int program = map.getShaderProgram();
    shaderLines.clear();
    MapTileLevel *level = map.getTileLevel(0);
    map.resize(0, 0, 400, 200);
    drawFrame();
    EXPECT_EQ("", shaderLines);
    EXPECT_EQ(level, map.getTileLevel(0));
    EXPECT_EQ(program, map.getShaderProgram());
    EXPECT_EQ(static_cast<float>(200 * 1433475.0 / 200), map.getCircleRadiusMetres());
    // The projection follows the new size.
    EXPECT_TRUE(firstDashShows(400, 200));
}

TEST_F(Fltk13WorldMapTest, aViewShownAgainBuildsItsProgramInTheNewContext)
{
    map.hide();
    settle();
    map.valid(0);  // so that showing waits for the first frame in the new context
    show();
    EXPECT_NE(std::string::npos, shaderLines.find("linking shader program...")) << shaderLines;
    EXPECT_TRUE(map.isShaderLinked());
    GLint linked = 0;
    glGetObjectParameterivARB(map.getShaderProgram(), GL_OBJECT_LINK_STATUS_ARB, &linked);
    EXPECT_EQ(1, linked) << "the program lives in the view's current context";
    map.addFlag(20, 10, 0);
    drawFrame();
    EXPECT_EQ(red, pixelOf(20, 10));
}

namespace {

// A working folder beside a shader folder whose pair does not link.
class BrokenShaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        makeFolder(root / "bin");
        makeFolder(root / "shader");
        writeTextFile(root / "shader/Fltk13WorldMap.vertex",
                      "#version 120\nvoid main() { gl_Position = ftransform(); }\n");
        writeTextFile(root / "shader/Fltk13WorldMap.fragment", "#version 120\nvoid main() { not glsl }\n");
        char *folder = getcwd(nullptr, 0);
        saved = folder;
        free(folder);
        ASSERT_EQ(0, chdir((root / "bin").c_str()));
    }

    void TearDown() override { EXPECT_EQ(0, chdir(saved.c_str())); }

    TempFolder root;
    std::string saved;
};

}

TEST_F(BrokenShaderTest, aProgramThatDidNotLinkLeavesTheTilesToFixedFunctionDrawing)
{
    Fltk13WorldMap map(0, 0, viewWidth, viewHeight);
    OutputCapture capture;
    showGlWindow(map);
    drawGlWindow(map);
    capture.stop();
    EXPECT_NE(std::string::npos, capture.out().find("linking shader program...")) << capture.out();
    EXPECT_FALSE(map.isShaderLinked());
    EXPECT_NE(0u, map.getShaderProgram());
    EXPECT_EQ(GLenum{GL_NO_ERROR}, glGetError());
    EXPECT_TRUE(firstDashShows(viewWidth, viewHeight)) << "the frame is drawn to its end";
}

namespace {


// A main window with a.jpg and b.jpg, both selected; b.jpg already has a position.
class WorldMapMenuTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        writeTextFile(photos / "a.jpg", "");
        writeTextFile(photos / "b.jpg", "");
        openFolder(photos.path());
        file("b.jpg")->setProperty("Longitude", 7.0, "manual", true);
        F13FileList &list = *window().getFileList();
        list.select(list.rowAt(1));
        Fl::e_state = FL_CTRL;
        list.select(list.rowAt(2));
        Fl::e_state = 0;
        dragBy(map(), {{-30, -20}});
    }

    Fltk13WorldMap &map() { return *window().getWorldMap(); }
    MDFile *file(const char *name) { return application().getFolder()->findFile(name); }

    std::string value(const char *name, const char *key)
    {
        MDProperty *property = file(name)->getProperty(key);
        return property ? property->value : "(none)";
    }

    // Runs the callback as the menu does once the item at index is chosen.
    void choose(int index)
    {
        Fl_Menu_Button menu(0, 0, 80, 1);
        menu.add("Time is now");
        menu.add("Apply Position to Selection", 0, worldMapMenuCallback, &menu, 0);
        menu.add("Cancel", 0, worldMapMenuCallback, &menu, 0);
        menu.value(index);
        OutputCapture capture;
        worldMapMenuCallback(&menu, &menu);
        capture.stop();
        out = capture.out();
        err = capture.err();
    }

    std::string out, err;
};

std::string asStored(double number)
{
    std::ostringstream text;
    text << number;
    return text.str();
}

}

TEST_F(WorldMapMenuTest, applyingWritesTheViewCentreAndTheCircleRadiusToTheSelection)
{
    answers = {answerYesToAll};
    choose(1);
    EXPECT_EQ("Menu Callback: /Apply Position to Selection\n", err);
    EXPECT_EQ("a.jpg\nb.jpg\n", out);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("Overwrite all existing position data?", asked[0].message);
    for (const char *name : {"a.jpg", "b.jpg"}) {
        EXPECT_EQ("30", value(name, "Longitude")) << name;
        EXPECT_EQ("-20", value(name, "Latitude")) << name;
        EXPECT_EQ(asStored(map().getCircleRadiusMetres()), value(name, "PositionUncertaintyRadius")) << name;
        EXPECT_EQ("manual", value(name, "Latitude~SRC")) << name;
    }
}

TEST_F(WorldMapMenuTest, cancelAndTheTimeItemWriteNothing)
{
    choose(2);
    EXPECT_EQ("Menu Callback: /Cancel\n", err);
    EXPECT_EQ("", out);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ("(none)", value("a.jpg", "Longitude"));
    EXPECT_EQ("7", value("b.jpg", "Longitude"));
}

namespace {

// Keys that reach the open popup menu, the toolkit's grab, from inside its loop.
std::vector<int> menuKeys;

void pressMenuKeys(void *window)
{
    for (int key : menuKeys)
        sendKey(static_cast<Fl_Window *>(window), key);
}

}

TEST_F(WorldMapMenuTest, aRightPressOpensTheMenuAndReturnsOnceItHasClosed)
{
    const struct {
        std::vector<int> keys;
        const char *err, *longitude;
    } cases[] = {{{FL_Escape}, "", "(none)"},
                 {{FL_Down, FL_Enter}, "", "(none)"},
                 {{FL_Down, FL_Down, FL_Down, FL_Enter}, "Menu Callback: /Cancel\n", "(none)"},
                 {{FL_Down, FL_Down, FL_Enter}, "Menu Callback: /Apply Position to Selection\n", "30"}};
    for (const auto &c : cases) {
        menuKeys = c.keys;
        answers = {answerYesToAll};
        Fl::add_timeout(0.3, pressMenuKeys, static_cast<Fl_Window *>(&window()));
        Fl::e_keysym = FL_Button + FL_RIGHT_MOUSE;
        OutputCapture capture;
        int taken = map().handle(FL_PUSH);
        capture.stop();
        EXPECT_EQ(1, taken);
        EXPECT_EQ(c.err, capture.err());
        EXPECT_EQ(c.longitude, value("a.jpg", "Longitude"));
    }
}

// The view's textures belong to its context: shown again in a new context,
// the cached tiles are loaded again instead of drawn with the old names.
TEST(Fltk13WorldMapTiles, cachedTilesShowAndShowAgainInANewContext)
{
    TempFolder cache;
    std::string png = cache / "lime.png";
    writeSolidPng(png, 256, "lime");
    for (int x = 0; x < 2; ++x) {
        makeFolder(cache / ("01/" + zeroPad(x, 6)));
        for (int y = 0; y < 2; ++y)
            convertWithNvcompress(png, cache / ("01/" + zeroPad(x, 6) + "/" + zeroPad(y, 6) + ".dds"));
    }
    std::string savedCache = mapCacheDir;
    mapCacheDir = cache.path() + "/";
    const Rgba lime{0, 255, 0, 255};
    {
        Fltk13WorldMap map(0, 0, viewWidth, viewHeight, "world map");
        OutputCapture quiet;
        showGlWindow(map);
        EXPECT_EQ(lime, readPixel(viewWidth / 2, viewHeight / 2));
        map.hide();
        settle();
        map.valid(0);
        showGlWindow(map);
        EXPECT_EQ(lime, readPixel(viewWidth / 2, viewHeight / 2));
        EXPECT_TRUE(map.getTileLevel(1)->findTile(0, 0)->hasTexture());
    }
    mapCacheDir = savedCache;
}

namespace {

// The map as above, with a tile server on 127.0.0.1 that serves lime tiles
// for every tile of levels 3 to 5.
class Fltk13WorldMapServedTest : public Fltk13WorldMapTest {
protected:
    void SetUp() override
    {
        writeSolidPng(served / "lime.png", 256, "lime");
        for (int zoom = 3; zoom <= 5; ++zoom)
            for (int x = 0; x < 1 << zoom; ++x)
                for (int y = 0; y < 1 << zoom; ++y)
                    std::filesystem::copy_file(served / "lime.png", servedTilePath(served.path(), zoom, x, y));
        savedServer = tileServerBaseUrl;
        tileServerBaseUrl = server.baseUrl();
        // 160 tiles at once on a busy machine: no transfer bound may end one.
        savedConnectSeconds = tileConnectSeconds;
        savedLowSpeedSeconds = tileLowSpeedSeconds;
        savedTransferSeconds = tileTransferSeconds;
        tileConnectSeconds = tileLowSpeedSeconds = tileTransferSeconds = 120;
        Fltk13WorldMapTest::SetUp();
    }

    void TearDown() override
    {
        Fltk13WorldMapTest::TearDown();
        tileServerBaseUrl = savedServer;
        tileConnectSeconds = savedConnectSeconds;
        tileLowSpeedSeconds = savedLowSpeedSeconds;
        tileTransferSeconds = savedTransferSeconds;
    }

    // Runs the event loop, without input, until every download is collected.
    void runUntilCollected()
    {
        OutputCapture downloads;
        waitUntil([] { return !downloadsInFlight(); }, 90);
        downloads.stop();
        std::string out = downloads.out();
        for (size_t at = out.find("ERROR"); at != std::string::npos; at = out.find("ERROR", at + 1))
            ADD_FAILURE() << out.substr(at, out.find('\n', at) - at);
        ASSERT_FALSE(downloadsInFlight()) << server.answered().size() << " tiles answered in time";
    }

    // The tiles of the current view, and the paths of their images on the server.
    std::vector<TilePosition> tilesInView() const
    {
        return map.getTileLevel(map.getLevel())
            ->visibleTiles(map.w(), map.h(), map.getRadius(), map.getLongitude(), map.getLatitude());
    }

    // Wheel steps forward until the level is reached: how many.
    int wheelOnTo(int level)
    {
        int steps = 0;
        for (; map.getLevel() < level; ++steps)
            wheel(map, -1);
        return steps;
    }

    std::vector<std::string> servedPaths(int zoom, const std::vector<TilePosition> &tiles) const
    {
        std::vector<std::string> paths;
        for (const TilePosition &tile : tiles)
            paths.push_back(tileUrl(zoom, tile.x, tile.y).substr(server.baseUrl().size() - 1));
        return paths;
    }

    void expectAllShown(const std::vector<TilePosition> &tiles) const
    {
        for (const TilePosition &position : tiles) {
            MapTile *tile = map.getTileLevel(map.getLevel())->findTile(position.x, position.y);
            EXPECT_TRUE(tile != nullptr && tile->hasTexture()) << position.x << ", " << position.y;
        }
    }

    TempFolder served;
    TileServer server{served.path()};
    std::string savedServer;
    long savedConnectSeconds = 0, savedLowSpeedSeconds = 0, savedTransferSeconds = 0;
};

}

// Zoomed with the wheel to level 5 and dragged to the north pole, the map
// shows the square's edge as a circle around the middle; every pixel of the
// globe between that circle and the view's sides shows its tile once the
// downloads are in.
TEST_F(Fltk13WorldMapServedTest, overThePoleAtLevel5EveryPixelOfTheSquareShowsItsTile)
{
    for (int step = 0; step < 28; ++step)
        wheel(map, -1);
    dragBy(map, {{0, 2000}});
    ASSERT_EQ(5, map.getLevel());
    ASSERT_EQ(90, map.getLatitude());
    drawFrame();
    runUntilCollected();
    drawFrame();
    std::vector<Rgba> pixels = readPixels(0, 0, viewWidth, viewHeight);
    // Inside the square's edge by more than the flat tiles' sag.
    const double innerEdge = 85.0511287798066 - 0.1;
    GlobePixels globe(viewWidth, viewHeight, map.getRadius(), map.getLongitude(), map.getLatitude());
    int onTiles = 0, blackPixels = 0;
    std::ostringstream firstBlack;
    for (int row = 0; row < viewHeight; ++row)
        for (int column = 0; column < viewWidth; ++column) {
            GlobePoint point = globe.ofPixel(column, row);
            if (!point.shown || std::abs(point.latitude) > innerEdge)
                continue;
            ++onTiles;
            if (!(pixels[row * viewWidth + column] == black))
                continue;
            if (++blackPixels <= 5)
                firstBlack << " (" << column << ", " << row << ") at " << point.longitude << ", " << point.latitude
                           << ";";
        }
    EXPECT_EQ(0, blackPixels) << "of " << onTiles << " pixels on tiles, black:" << firstBlack.str();
    EXPECT_LT(viewWidth * viewHeight / 2, onTiles);
}

// Every answer waits while the wheel passes levels 3 and 4 and the view goes
// away to the other side of the globe and back. The transfers of each view
// passed make way for those of the next, six at a time: the tiles of the
// view the map stops at are answered and shown, and every other request is
// dropped unanswered. The tiles of the view away are asked for again and
// shown once the view returns to them.
TEST_F(Fltk13WorldMapServedTest, atMostSixTransfersAtATimeFetchTheViewWhereTheMapStopsAndThoseItReturnsTo)
{
    std::vector<std::string> everyTile;
    for (int zoom = 3; zoom <= 5; ++zoom)
        for (int x = 0; x < 1 << zoom; ++x)
            for (int y = 0; y < 1 << zoom; ++y)
                everyTile.push_back(tileUrl(zoom, x, y).substr(server.baseUrl().size() - 1));
    for (const std::string &path : everyTile)
        server.holdBack(path);
    for (int step = 0; step < 13; ++step)
        wheel(map, -1);
    ASSERT_EQ(3, map.getLevel());
    drawFrame();
    std::vector<std::string> firstSix = servedPaths(3, tilesInView());
    ASSERT_LT(6u, firstSix.size());
    firstSix.resize(6);
    for (int step = 13; step < 28; ++step) {
        wheel(map, -1);
        drawFrame();
    }
    ASSERT_EQ(5, map.getLevel());
    dragBy(map, {{-2000, 0}});
    drawFrame();
    std::vector<TilePosition> away = tilesInView();
    // The six transfers of the view away have been taken, and wait.
    std::vector<std::string> awaySix = servedPaths(5, away);
    ASSERT_LE(6u, awaySix.size());
    awaySix.resize(6);
    ASSERT_TRUE(waitUntil([&] {
        std::vector<std::string> paths = server.requests();
        return std::all_of(awaySix.begin(), awaySix.end(), [&](const std::string &path) {
            return std::find(paths.begin(), paths.end(), path) != paths.end();
        });
    })) << "the server never took the requests of the view away";
    dragBy(map, {{2000, 0}});
    drawFrame();
    std::vector<TilePosition> stop = tilesInView();
    for (const std::string &path : everyTile)
        server.release(path);
    runUntilCollected();
    expectAllShown(stop);
    std::vector<std::string> answered = servedPaths(5, stop);
    EXPECT_EQ(sorted(answered), sorted(server.answered()));
    std::vector<std::string> hungUp = server.hungUp();
    for (const std::string &path : firstSix)
        EXPECT_NE(hungUp.end(), std::find(hungUp.begin(), hungUp.end(), path)) << path;
    EXPECT_EQ(server.requests().size(), server.answered().size() + hungUp.size());
    EXPECT_GE(6, server.mostConnectionsAtOnce());

    dragBy(map, {{-2000, 0}});
    drawFrame();
    runUntilCollected();
    expectAllShown(away);
    std::vector<std::string> awayPaths = servedPaths(5, away);
    answered.insert(answered.end(), awayPaths.begin(), awayPaths.end());
    EXPECT_EQ(sorted(answered), sorted(server.answered()));
    EXPECT_GE(6, server.mostConnectionsAtOnce());
}

// The server sends the tiles of level 3 at 200 bytes a second, which no
// bound of a transfer ends within the test. Zoomed on to level 4, the map
// ends those transfers for the tiles of its view, which are shown; back at
// level 3, it asks for the tiles of the ended transfers again.
TEST_F(Fltk13WorldMapServedTest, tilesOfTheViewTakeTheTransfersOfTilesItHasLeftWhoseAnswersTrickle)
{
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            server.answerBadly("/cycle/3/" + std::to_string(x) + "/" + std::to_string(y) + ".png",
                               TileServer::BadAnswer::trickling);
    wheelOnTo(3);
    drawFrame();
    std::vector<std::string> trickled = servedPaths(3, tilesInView());
    ASSERT_LT(6u, trickled.size());
    trickled.resize(6);
    trickled = sorted(trickled);
    ASSERT_TRUE(waitUntil([&] { return sorted(server.requests()) == trickled; }))
        << server.requests().size() << " requests";

    int steps = wheelOnTo(4);
    drawFrame();
    std::vector<TilePosition> level4 = tilesInView();
    runUntilCollected();
    expectAllShown(level4);
    EXPECT_TRUE(waitUntil([&] { return server.hungUp().size() >= 6; }));
    EXPECT_EQ(trickled, sorted(server.hungUp())) << "the trickling transfers were not ended";

    wheel(map, steps);
    drawFrame();
    std::vector<std::string> again = servedPaths(3, tilesInView());
    again.resize(6);
    ASSERT_EQ(trickled, sorted(again)) << "not the view of before";
    auto askedAgain = [&] {
        std::vector<std::string> paths = server.requests();
        return std::all_of(trickled.begin(), trickled.end(),
                           [&](const std::string &path) { return std::count(paths.begin(), paths.end(), path) == 2; });
    };
    EXPECT_TRUE(waitUntil(askedAgain)) << "the tiles of the ended transfers were not asked for again";
}
