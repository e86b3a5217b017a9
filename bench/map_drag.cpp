// How the map answers a drag while the tiles of its view arrive (run it from
// bin/ under xvfb-run): a map view of 1000 x 800 pixels, zoomed with the
// wheel to level 5 and dragged to latitude 70, from where about 300 tiles
// are in view. A tile server on 127.0.0.1 answers every
// request at once, so that the tiles arrive together; they are converted by
// the real nvcompress. The map is then dragged to and fro, a step every
// 10 ms as a hand does, until every tile is in; every frame drawn meanwhile
// is timed, from the start of its draw to the end of its buffer swap. A drag
// step waits for the frame being drawn, so the longest frame is the longest
// a drag waits to show.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <FL/Fl.H>

#include "DdsFiles.h"
#include "Fltk13WorldMap.h"
#include "GlTestWindow.h"
#include "MapSettings.h"
#include "MapTile.h"
#include "OngoingDownload.h"
#include "TestFiles.h"
#include "TileServer.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The map view, each of its frames timed.
class TimedMap : public Fltk13WorldMap {
public:
    TimedMap() : Fltk13WorldMap(0, 0, 1000, 800, "world map") {}

    void draw() override
    {
        Clock::time_point start = Clock::now();
        Fltk13WorldMap::draw();
        glFinish();
        if (timing)
            frames.push_back(millisecondsBetween(start, Clock::now()));
    }

    bool timing = false;
    std::vector<double> frames;
};

void handleMouse(Fltk13WorldMap &map, int event, int x, int y)
{
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_x = x;
    Fl::e_y = y;
    map.handle(event);
}

double percentile(std::vector<double> values, double part)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(part * static_cast<double>(values.size() - 1))];
}

}

int main()
{
    curl_global_init(CURL_GLOBAL_ALL);
    TempFolder cache, served;
    mapCacheDir = cache.path() + "/";
    writeSolidPng(served / "tile.png", 256, "orange");
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y)
            std::filesystem::copy_file(served / "tile.png", servedTilePath(served.path(), 5, x, y));
    TileServer server(served.path());
    tileServerBaseUrl = server.baseUrl();

    OutputCapture quiet;
    TimedMap map;
    showGlWindow(map);
    // 28 wheel steps from the start radius give level 5; then down to latitude 70.
    for (int step = 0; step < 28; ++step) {
        Fl::e_dy = -1;
        map.handle(FL_MOUSEWHEEL);
    }
    const int startX = 500, startY = 100;
    int dragToLatitude = static_cast<int>(70 * map.getRadius() / 200);
    handleMouse(map, FL_PUSH, startX, startY);
    handleMouse(map, FL_DRAG, startX, startY + dragToLatitude);
    std::vector<TilePosition> inView =
        map.getTileLevel(5)->visibleTiles(map.w(), map.h(), map.getRadius(), map.getLongitude(), map.getLatitude());

    map.timing = true;
    Clock::time_point start = Clock::now(), giveUp = start + std::chrono::seconds(300);
    int y = startY + dragToLatitude;
    for (int step = 0; (step == 0 || downloadsInFlight()) && Clock::now() < giveUp; ++step) {
        handleMouse(map, FL_DRAG, startX + (step % 2 == 0 ? 4 : 0), y);
        Fl::wait(0.01);
    }
    double allIn = millisecondsBetween(start, Clock::now());
    map.timing = false;
    size_t shown = 0;
    for (const TilePosition &tile : inView) {
        MapTile *made = map.getTileLevel(5)->findTile(tile.x, tile.y);
        shown += made != nullptr && made->hasTexture() ? 1 : 0;
    }
    quiet.stop();

    std::printf("map of %d x %d pixels at level %d, latitude %.1f: %zu tiles in view, %zu of them shown, "
                "%zu requests answered\n",
                map.w(), map.h(), map.getLevel(), map.getLatitude(), inView.size(), shown, server.answered().size());
    std::printf("  dragged to and fro until every tile was in: %.0f ms, %zu frames\n", allIn, map.frames.size());
    std::printf("  frame time: median %.1f ms, 95th percentile %.1f ms, longest %.1f ms\n",
                percentile(map.frames, 0.5), percentile(map.frames, 0.95),
                *std::max_element(map.frames.begin(), map.frames.end()));
    return 0;
}
