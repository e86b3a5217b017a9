#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "DdsFiles.h"
#include "LeftProcesses.h"
#include "MainWindowPlaces.h"
#include "MapSettings.h"
#include "MapTile.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "TileServer.h"
#include "TxOpenGLTex.h"

namespace {

const char *const title = "Kestrin's Metadata Editor";
// A point inside the map view of the 1000 x 800 main window.
const int mapX = 750, mapY = 560;
// From the start radius 200, 13 steps forward give 690: level 3.
const int wheelSteps = 13;
// Long enough for the tiles to arrive and convert on a busy machine.
const int patienceSeconds = 60;

// The port of the program's tile server when it lies on this machine; the
// test program is built with the same settings. 0 otherwise.
int loopbackServerPort()
{
    const std::string loopback = "http://127.0.0.1:";
    if (tileServerBaseUrl.compare(0, loopback.size(), loopback) != 0)
        return 0;
    return std::stoi(tileServerBaseUrl.substr(loopback.size()));
}

// The files of a zoom level's cache folder with that extension.
std::vector<std::string> cacheFiles(int zoom, const std::string &extension)
{
    std::vector<std::string> found;
    if (!std::filesystem::is_directory(zoomFolderPath(zoom)))
        return found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(zoomFolderPath(zoom)))
        if (entry.path().extension() == extension)
            found.push_back(entry.path());
    return found;
}

size_t cachedTiles(int zoom)
{
    return cacheFiles(zoom, ".dds").size();
}

// The pixel once it has that colour, or as it is when the time is up.
std::string pixelOnceShown(const std::string &window, int x, int y, const std::string &colour,
                           int seconds = patienceSeconds)
{
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string pixel = windowPixel(window, x, y);
    for (; pixel != colour && std::chrono::steady_clock::now() < giveUp; pixel = windowPixel(window, x, y))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return pixel;
}

void zoomToLevel3(const std::string &window)
{
    for (int i = 0; i < wheelSteps; ++i)
        commandOutput("xdotool mousemove --window " + window + " " + std::to_string(mapX) + " " +
                      std::to_string(mapY) + " click 4");
}

// Lime tiles of zoom 3, all 64 of them, for the program's tile server.
class MapTilesProgram : public testing::Test {
protected:
    void SetUp() override
    {
        int port = loopbackServerPort();
        if (port == 0)
            GTEST_SKIP() << "the program's tile server " << tileServerBaseUrl << " is not on this machine";
        writeSolidPng(served / "tile.png", 256, "lime");
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
                std::filesystem::copy_file(served / "tile.png", servedTilePath(served.path(), 3, x, y));
        std::filesystem::remove_all(zoomFolderPath(3));
        try {
            server = std::make_unique<TileServer>(served.path(), port);
        } catch (const std::runtime_error &error) {
            GTEST_SKIP() << error.what();
        }
    }

    // Starts the program and zooms the map to level 3 with the wheel.
    std::string zoomedToLevel3(RunningProgram &program)
    {
        std::string window = program.waitForWindow(title);
        if (!window.empty())
            zoomToLevel3(window);
        return window;
    }

    TempFolder served;
    std::unique_ptr<TileServer> server;
};

}

TEST_F(MapTilesProgram, aWheelZoomPastLevel3ShowsTheDownloadedTilesAndKeepsThemInTheCache)
{
    RunningProgram program({});
    std::string window = zoomedToLevel3(program);
    ASSERT_FALSE(window.empty()) << program.err();
    // No further input: the tiles show as their downloads arrive.
    EXPECT_EQ("#00FF00", pixelOnceShown(window, mapX, mapY, "#00FF00"));
    // Converted beside the redraws, each tile in its own time.
    EXPECT_TRUE(eventually([] { return cachedTiles(3) >= 4; }, patienceSeconds)) << cachedTiles(3);
    program.key(window, "Escape");
    EXPECT_EQ(0, program.waitForExit());
    EXPECT_NE(std::string::npos, program.out().find(tileServerBaseUrl + "cycle/3/3/3.png\n"));
    EXPECT_EQ(std::string::npos, program.out().find("curl ERROR"));
}

TEST_F(MapTilesProgram, anEndlessTileIsEndedAndLeftOutWhileTheOthersShowAndThenTheProgramIdles)
{
    // Tile 4, 3 lies north-east of the view centre, tile 3, 4 south-west of it.
    const int mapCentreX = 750, mapCentreY = 567, offset = 60;
    server->answerBadly("/cycle/3/4/3.png", TileServer::BadAnswer::endlessBody);
    RunningProgram program({});
    std::string window = zoomedToLevel3(program);
    ASSERT_FALSE(window.empty()) << program.err();
    EXPECT_EQ("#00FF00", pixelOnceShown(window, mapCentreX - offset, mapCentreY + offset, "#00FF00"));
    EXPECT_TRUE(program.idles(patienceSeconds)) << "the program stayed busy";
    EXPECT_TRUE(eventually([&] { return !server->hungUp().empty(); }, patienceSeconds));
    EXPECT_EQ(std::vector<std::string>{"/cycle/3/4/3.png"}, server->hungUp());
    EXPECT_EQ("#000000", windowPixel(window, mapCentreX + offset, mapCentreY - offset));
    program.key(window, "Escape");
    EXPECT_EQ(0, program.waitForExit());
    std::string tileFiles = columnFolderPath(3, 4) + "/" + zeroPad(3, 6);
    EXPECT_FALSE(std::filesystem::exists(tileFiles + ".png"));
    EXPECT_FALSE(std::filesystem::exists(tileFiles + ".dds"));
    EXPECT_NE(std::string::npos, program.out().find("curl ERROR: Failed writing received data to disk/application (" +
                                                    tileServerBaseUrl + "cycle/3/4/3.png)\n"))
        << program.out();
}

// Tiles far larger than a tile: one of level 1 in the cache, wider than
// OpenGL takes, drawn from the start, and one of level 3 from the server, a
// small PNG of 16384 x 16384 pixels that is refused before the converter.
// Both stay blank while the tiles beside them show, and the program runs on
// until it is closed.
TEST_F(MapTilesProgram, oversizedTilesStayBlankWhetherCachedOrDownloadedAndTheProgramRunsOn)
{
    const std::string refusedPath = "/cycle/3/3/4.png";  // south-west of longitude 0, latitude 0
    writeBlackPng(served.path() + refusedPath, 16384, 16384);
    struct LeftEmpty {
        LeftEmpty() { clear(); }
        ~LeftEmpty() { clear(); }
        void clear() const
        {
            std::filesystem::remove_all(zoomFolderPath(1));
            std::filesystem::remove_all(zoomFolderPath(3));
        }
    } levels;
    // Level 1: the tile of the north-west too wide, the others lime.
    for (int x = 0; x < 2; ++x) {
        makeFolder(columnFolderPath(1, x));
        for (int y = 0; y < 2; ++y) {
            std::string dds = columnFolderPath(1, x) + "/" + zeroPad(y, 6) + ".dds";
            if (x == 0 && y == 0)
                writeBinaryFile(dds, tooWideDxt1File());
            else
                convertWithNvcompress(served / "tile.png", dds);
        }
    }

    RunningProgram program({});
    std::string window = program.waitForWindow(title);
    ASSERT_FALSE(window.empty()) << program.err();
    // The globe of 100 pixels radius around the map's middle (750, 567):
    // latitude 30 north at longitudes 30 east and west.
    EXPECT_EQ("#00FF00", pixelOnceShown(window, 793, 517, "#00FF00"));
    EXPECT_EQ("#000000", windowPixel(window, 707, 517));

    zoomToLevel3(window);
    // Radius 345 pixels: latitude 10 north at longitude 10 east, and 10 south
    // at 10 west, inside the tile that OpenGL refuses.
    EXPECT_EQ("#00FF00", pixelOnceShown(window, 809, 507, "#00FF00"));
    // Its PNG file is there from the request until the download is collected.
    std::string refusedFiles = columnFolderPath(3, 3) + "/000004";
    auto answered = [&] {
        std::vector<std::string> paths = server->answered();
        return std::find(paths.begin(), paths.end(), refusedPath) != paths.end();
    };
    ASSERT_TRUE(eventually(answered, patienceSeconds)) << "the large tile was never sent";
    ASSERT_TRUE(eventually([&] { return !fileExists(refusedFiles + ".png"); }, patienceSeconds))
        << "it was never collected";
    EXPECT_EQ("#000000", windowPixel(window, 691, 627));
    EXPECT_EQ("#00FF00", windowPixel(window, 809, 507));
    EXPECT_TRUE(program.running());
    program.key(window, "Escape");
    EXPECT_EQ(0, program.waitForExit()) << program.err();
    EXPECT_FALSE(fileExists(refusedFiles + ".dds")) << "the converter ran on it";
    EXPECT_NE(std::string::npos, program.out().find("ERROR: tile image of 16384 x 16384 pixels, not 1 to 1024 a side (" +
                                                    tileServerBaseUrl + "cycle/3/3/4.png)\n"))
        << program.out();
}

namespace {

// While the object lives, every converter that the program of the tests'
// build starts writes the first bytes of its DDS file, notes its process
// and hangs for an hour.
class HangingConverters {
public:
    HangingConverters() { writeTextFile(control, ""); }
    ~HangingConverters()
    {
        killLeftOver(started());
        std::filesystem::remove(control);
    }
    HangingConverters(const HangingConverters &) = delete;
    HangingConverters &operator=(const HangingConverters &) = delete;

    std::vector<int> started() const { return processIdsIn(control); }

private:
    const std::string control = std::string(TOLVEX_BINARY_DIR) + "/test-tile-converter-hangs";
};

// The ways out of the program.
enum class WayOut { escape, closeButton, exitMenu, exitWithoutSaving };

const char *const wayOutNames[] = {"Escape", "CloseButton", "ExitMenu", "ExitWithoutSaving"};

std::string wayOutName(const testing::TestParamInfo<WayOut> &info)
{
    return wayOutNames[static_cast<int>(info.param)];
}

void PrintTo(WayOut way, std::ostream *out)
{
    *out << wayOutNames[static_cast<int>(way)];
}

class MapTilesExit : public MapTilesProgram, public testing::WithParamInterface<WayOut> {
protected:
    void leave(RunningProgram &program, const std::string &window)
    {
        switch (GetParam()) {
        case WayOut::escape: program.key(window, "Escape"); break;
        case WayOut::closeButton: program.close(window); break;
        case WayOut::exitMenu:
            program.click(window, fileMenuX, fileMenuY);
            program.click(window, menuItemX, exitItemY);
            break;
        case WayOut::exitWithoutSaving: {
            program.key(window, "ctrl+q");
            std::string dialog = program.waitForWindow("Exit without saving[?]");
            ASSERT_FALSE(dialog.empty()) << "no exit dialog";
            program.click(dialog, 260, 82);
            break;
        }
        }
    }
};

}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, MapTilesExit,
                         testing::Values(WayOut::escape, WayOut::closeButton, WayOut::exitMenu,
                                         WayOut::exitWithoutSaving),
                         wayOutName);

// Both converters hang while more tiles wait for them. The program ends at
// once all the same: no process it started is left, not even one passed on
// to this process as an orphan, and of the tiles not converted no file is.
TEST_P(MapTilesExit, endsWithTheConvertersItStartedAndLeavesNoFileOfTheTilesNotConverted)
{
    adoptOrphans();
    HangingConverters converters;
    RunningProgram program({});
    std::string window = zoomedToLevel3(program);
    ASSERT_FALSE(window.empty()) << program.err();
    ASSERT_TRUE(eventually([&] { return converters.started().size() == 2 && cacheFiles(3, ".png").size() > 2; },
                           patienceSeconds))
        << converters.started().size() << " converters hang, " << cacheFiles(3, ".png").size() << " PNG files";
    leave(program, window);
    EXPECT_EQ(0, program.waitForExit()) << program.err();
    for (int pid : converters.started())
        EXPECT_TRUE(processGone(pid)) << "converter " << pid << " outlived the program";
    EXPECT_EQ(std::vector<int>{}, runningChildren()) << "processes of the program were left";
    EXPECT_EQ(std::vector<std::string>{}, cacheFiles(3, ".png"));
    for (const std::string &dds : cacheFiles(3, ".dds"))
        EXPECT_NE(nullptr, loadDDS(dds.c_str())) << "half made: " << dds;
}
