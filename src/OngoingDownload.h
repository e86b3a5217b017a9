#ifndef TOLVEX_ONGOING_DOWNLOAD_H
#define TOLVEX_ONGOING_DOWNLOAD_H

#include <cstdio>
#include <list>
#include <set>
#include <string>

#include <curl/curl.h>

class MapTile;

// A tile image on its way from the tile server into the cache: the transfer
// writes the PNG file, which goes to the converter once the transfer is
// collected. The handles belong to the entry.
struct OngoingDownload {
    int x;
    int y;
    int zoom;
    CURL *curl;
    std::FILE *file;
    std::string pngPath;
    MapTile *tile;  // not owned; the tile outlives its download
};

// A tile's download waits for a transfer, runs as a transfer, then waits for
// and runs through the converter, each step in the order the downloads came
// to it. User interface thread only.

// The transfers in flight or finished and not collected yet, at most
// maxTileTransfers, all on one multi handle.
extern std::list<OngoingDownload> ongoingDownloads;
extern CURLM *curlMultiHandle;

// By the map view's constructor, and again after shutdownDownloads. The first
// call has shutdownDownloads run at the process's exit too, however it exits.
void initDownloads();
// First in every redraw of the map, with its GL context current: advances the
// transfers as far as they go without waiting, then collects the finished ones.
void pollDownloads();
// Collects every finished transfer: reports that the server could not be
// reached, that the transfer failed or was ended by one of its bounds, that
// its file was not wholly written, that the server answered with another
// status than 200, or that the file holds an image of more than a tile's
// size, and removes the PNG file; or else puts the file in line for the
// converter. Then collects the converters that have ended: loads the
// texture (needs the map's GL context), or reports the failed conversion and
// removes its DDS file; ends those that have run for longer than
// tileConverterSeconds, as failed conversions; and starts the converters
// next in line, at most maxTileConverters running at once. Never waits for
// a converter.
void collectFinishedDownloads();
// At the end of each walk over the tiles in view: while tiles in view wait
// for a transfer, the transfers of tiles out of view are ended. Then the
// downloads waiting for a transfer take the free ones in their order. One
// whose tile is not in view when its turn comes is given up. A tile given
// up or whose transfer was ended asks again once a walk reaches it.
void startWaitingDownloads(const std::set<const MapTile *> &inView);
// True while any download waits, transfers or converts.
bool downloadsInFlight();
// By the map view's destructor, before the tiles go, and at exit; a second
// call finds nothing to do. Drops the downloads still listed and ends the
// converters that run, at once, and removes the files of them all: the next
// run downloads those tiles again.
void shutdownDownloads();

// libcurl's write callback: count items of size bytes into the file, or
// nothing, which ends the transfer, once the file would pass maxTileBytes.
size_t writeToFile(char *data, size_t size, size_t count, void *file);

// The address of a tile's image on the tile server.
std::string tileUrl(int zoom, int x, int y);

#endif
