#ifndef TOLVEX_ONGOING_DOWNLOAD_H
#define TOLVEX_ONGOING_DOWNLOAD_H

#include <cstdio>
#include <list>
#include <string>

#include <curl/curl.h>

class MapTile;

// A tile image on its way from the tile server into the cache: the transfer
// writes the PNG file, which is converted into the tile's DDS file once the
// transfer is collected. The handles belong to the entry.
struct OngoingDownload {
    int x;
    int y;
    int zoom;
    CURL *curl;
    std::FILE *file;
    std::string pngPath;
    MapTile *tile;  // not owned; the tile outlives its download
};

// The transfers in flight or finished and not collected yet, in the order
// they were started, all on one multi handle. User interface thread only.
extern std::list<OngoingDownload> ongoingDownloads;
extern CURLM *curlMultiHandle;

// Once, by the map view's constructor.
void initDownloads();
// First in every redraw of the map, with its GL context current: advances the
// transfers as far as they go without waiting, then collects the finished ones.
void pollDownloads();
// Collects every finished transfer: converts its PNG file into the tile's
// DDS file and loads the texture (needs the map's GL context), or reports
// that the server could not be reached, that the transfer was ended by one
// of its bounds, that its file was not wholly written, or that it holds an
// image of more than a tile's size; the PNG file is removed either way.
void collectFinishedDownloads();
// True while any transfer has not been collected.
bool downloadsInFlight();
// Once, by the map view's destructor, before the tiles go: drops the
// transfers still listed, leaving their PNG files for the next run to redo.
void shutdownDownloads();

// libcurl's write callback: count items of size bytes into the file, or
// nothing, which ends the transfer, once the file would pass maxTileBytes.
size_t writeToFile(char *data, size_t size, size_t count, void *file);

// The address of a tile's image on the tile server.
std::string tileUrl(int zoom, int x, int y);

#endif
