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

}

TEST(MapTilesProgram, aWheelZoomPastLevel3ShowsTheDownloadedTilesAndKeepsThemInTheCache)
{
    int port = loopbackServerPort();
    if (port == 0)
        GTEST_SKIP() << "the program's tile server " << tileServerBaseUrl << " is not on this machine";
    TempFolder served;
    writeSolidPng(served / "tile.png", 256, "lime");
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            std::filesystem::copy_file(served / "tile.png", servedTilePath(served.path(), 3, x, y));
    std::filesystem::remove_all(zoomFolderPath(3));
    std::unique_ptr<TileServer> server;
    try {
        server = std::make_unique<TileServer>(served.path(), port);
    } catch (const std::runtime_error &error) {
        GTEST_SKIP() << error.what();
    }
    RunningProgram program({});
    std::string window = program.waitForWindow(title);
    ASSERT_FALSE(window.empty()) << program.err();
    for (int i = 0; i < wheelSteps; ++i)
        commandOutput("xdotool mousemove --window " + window + " " + std::to_string(mapX) + " " +
                      std::to_string(mapY) + " click 4");
    // No further input: the tiles show as their downloads arrive.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (windowPixel(window, mapX, mapY) != "#00FF00" && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ("#00FF00", windowPixel(window, mapX, mapY));
    program.key(window, "Escape");
    EXPECT_EQ(0, program.waitForExit());
    EXPECT_LE(4u, cachedTiles(3));
    EXPECT_NE(std::string::npos, program.out().find(tileServerBaseUrl + "cycle/3/3/3.png\n"));
    EXPECT_EQ(std::string::npos, program.out().find("curl ERROR"));
}
