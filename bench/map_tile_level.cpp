// Figures of the map's tiles under the X server and Mesa's llvmpipe (run it
// under xvfb-run): the time of the walk over the tiles in view near a pole;
// the frame time of a level with about 115 cached tiles in view, which
// uploads nothing, against the first frame that uploads them; and the time
// from a tile's request to its first drawing with a tile server on
// 127.0.0.1, against one run of the converter alone.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <FL/Fl.H>

#include "DdsFiles.h"
#include "Fltk13WorldMap.h"
#include "MapSettings.h"
#include "MapTile.h"
#include "OngoingDownload.h"
#include "TestFiles.h"
#include "TileServer.h"
#include "TileView.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A view at zoom 5 (the level of that radius) of 800 x 800 pixels around
// (10, 60) holds 115 tiles.
const int zoom = 5, side = 800;
const double radius = 3000, longitude = 10, latitude = 60;

void frameTimes()
{
    TempFolder cache, images;
    mapCacheDir = cache.path() + "/";
    writeSolidPng(images / "tile.png", 256, "orange");
    convertWithNvcompress(images / "tile.png", images / "tile.dds");
    MapTileLevel counting(zoom);
    std::vector<TilePosition> visible = counting.visibleTiles(side, side, radius, longitude, latitude);
    for (const TilePosition &tile : visible) {
        std::string column = columnFolderPath(zoom, tile.x);
        makeFolder(column);
        std::filesystem::copy_file(images / "tile.dds", column + "/" + zeroPad(tile.y, 6) + ".dds");
    }
    initDownloads();
    OutputCapture quiet;
    Clock::time_point start = Clock::now();
    TileView view(zoom, side, side, radius, longitude, latitude);
    glFinish();
    double firstFrame = millisecondsSince(start);
    std::vector<double> frames;
    for (int i = 0; i < 50; ++i) {
        start = Clock::now();
        drawGlWindow(view);
        glFinish();
        frames.push_back(millisecondsSince(start));
    }
    quiet.stop();
    shutdownDownloads();
    std::printf("level of %zu cached tiles in view, %d x %d pixels:\n", visible.size(), side, side);
    std::printf("  showing the view with its first frame, uploading every texture: %.1f ms\n", firstFrame);
    std::printf("  later frames, nothing uploaded: median %.2f ms, best %.2f ms (of %zu)\n", median(frames),
                *std::min_element(frames.begin(), frames.end()), frames.size());
}

void requestToDrawing()
{
    std::vector<double> toDrawing, converter;
    for (int run = 0; run < 5; ++run) {
        TempFolder cache, served;
        mapCacheDir = cache.path() + "/";
        TileServer server(served.path());
        tileServerBaseUrl = server.baseUrl();
        for (const ColouredTile &tile : equatorTiles)
            writeSolidPng(servedTilePath(served.path(), 3, tile.x, tile.y), 256, tile.colour);
        Clock::time_point start = Clock::now();
        convertWithNvcompress(servedTilePath(served.path(), 3, 3, 3), served / "alone.dds");
        converter.push_back(millisecondsSince(start));
        initDownloads();
        {
            OutputCapture quiet;
            // The view's first frame, drawn as it is shown, requests the tiles.
            TileView view(3, 400, 400, 1000);
            start = Clock::now();
            while (downloadsInFlight())
                Fl::wait(1);
            toDrawing.push_back(millisecondsSince(start));
        }
        shutdownDownloads();
    }
    std::printf("four tiles requested at once from 127.0.0.1, from the frame that asks to the frame\n"
                "  that draws the last: median %.1f ms (of %zu)\n",
                median(toDrawing), toDrawing.size());
    std::printf("  one converter run alone: median %.1f ms\n", median(converter));
}

// The walk over the tiles in view, which every frame runs, for windows with
// a pole in view at the first wheel step of a level.
void walkNearAPole()
{
    const struct {
        int w, h, wheelSteps;
        double latitude;
    } views[] = {{500, 310, 35, 87}, {960, 470, 35, 85.25}, {960, 470, 43, 88}, {1900, 1150, 51, 88},
                 {1920, 1200, 43, 88}};
    std::printf("the walk over the tiles in view, a pole in view:\n");
    for (const auto &view : views) {
        double radius = 200 * std::pow(1.1, view.wheelSteps);
        MapTileLevel level(Fltk13WorldMap::zoomLevel(static_cast<float>(radius)));
        std::vector<double> times;
        size_t listed = 0;
        for (int i = 0; i < 200; ++i) {
            Clock::time_point start = Clock::now();
            listed = level.visibleTiles(view.w, view.h, radius, 0, view.latitude).size();
            times.push_back(millisecondsSince(start));
        }
        std::printf("  %4d x %4d, latitude %5.2f, level %d: %4zu tiles, median %.3f ms a frame\n", view.w, view.h,
                    view.latitude, Fltk13WorldMap::zoomLevel(static_cast<float>(radius)), listed, median(times));
    }
}

}

int main()
{
    curl_global_init(CURL_GLOBAL_ALL);
    walkNearAPole();
    frameTimes();
    requestToDrawing();
    return 0;
}
