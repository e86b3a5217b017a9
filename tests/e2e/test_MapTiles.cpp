#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "DdsFiles.h"
#include "MapSettings.h"
#include "MapTile.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "TileServer.h"

namespace {

const char *const title = "Kestrin's Metadata Editor";
// A point inside the map view of the 1000 x 800 main window.
const int mapX = 750, mapY = 560;
// From the start radius 200, 13 steps forward give 690: level 3.
const int wheelSteps = 13;

// The port of the program's tile server when it lies on this machine; the
// test program is built with the same settings. 0 otherwise.
int loopbackServerPort()
{
    const std::string loopback = "http://127.0.0.1:";
    if (tileServerBaseUrl.compare(0, loopback.size(), loopback) != 0)
        return 0;
    return std::stoi(tileServerBaseUrl.substr(loopback.size()));
}

size_t cachedTiles(int zoom)
{
    size_t count = 0;
    if (!std::filesystem::is_directory(zoomFolderPath(zoom)))
        return 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(zoomFolderPath(zoom)))
        count += entry.path().extension() == ".dds" ? 1 : 0;
    return count;
}

// The colour of a window pixel as the X server holds it, "#RRGGBB".
std::string windowPixel(const std::string &window, int x, int y)
{
    std::string text = commandOutput("import -window " + window + " -crop 1x1+" + std::to_string(x) + "+" +
                                     std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
    size_t hash = text.find('#', text.find('\n'));
    return hash == std::string::npos ? text : text.substr(hash, 7);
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
        if (window.empty())
            return window;
        for (int i = 0; i < wheelSteps; ++i)
            commandOutput("xdotool mousemove --window " + window + " " + std::to_string(mapX) + " " +
                          std::to_string(mapY) + " click 4");
        return window;
    }

    TempFolder served;
    std::unique_ptr<TileServer> server;
};

// Waits, with no further input, until the map shows lime there.
std::string limeShownAt(const std::string &window, int x, int y)
{
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (windowPixel(window, x, y) != "#00FF00" && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return windowPixel(window, x, y);
}

}

TEST_F(MapTilesProgram, aWheelZoomPastLevel3ShowsTheDownloadedTilesAndKeepsThemInTheCache)
{
    RunningProgram program({});
    std::string window = zoomedToLevel3(program);
    ASSERT_FALSE(window.empty()) << program.err();
    // No further input: the tiles show as their downloads arrive.
    EXPECT_EQ("#00FF00", limeShownAt(window, mapX, mapY));
    program.key(window, "Escape");
    EXPECT_EQ(0, program.waitForExit());
    EXPECT_LE(4u, cachedTiles(3));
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
    EXPECT_EQ("#00FF00", limeShownAt(window, mapCentreX - offset, mapCentreY + offset));
    // Idle: a whole second in which the program uses next to no processor time.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    double busySeconds = 1;
    while (busySeconds > 0.05 && std::chrono::steady_clock::now() < giveUp) {
        double before = program.cpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        busySeconds = program.cpuSeconds() - before;
    }
    EXPECT_LE(busySeconds, 0.05) << "the program stayed busy";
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
