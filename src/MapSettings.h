#ifndef TOLVEX_MAP_SETTINGS_H
#define TOLVEX_MAP_SETTINGS_H

#include <string>

// Where the map's tiles come from and where they are kept. Fixed at build
// time; tests assign them before the first tile is made.

// The tile cache root folder, an absolute path ending in "/".
extern std::string mapCacheDir;
// The tile server's HTTP base address, ending in "/"; tiles lie under "cycle/".
extern std::string tileServerBaseUrl;
// The program that turns a downloaded PNG tile into a DXT1 DDS file.
extern std::string textureConverterPath;

// The bounds of one tile transfer; a transfer that passes one ends as failed.
// The most bytes of body: a tile PNG is a few tens of kilobytes, so anything
// near this is no tile.
extern long maxTileBytes;
// Seconds to wait for the connection to the tile server.
extern long tileConnectSeconds;
// A transfer slower than this many bytes per second for this many seconds ends.
extern long tileLowSpeedBytesPerSecond;
extern long tileLowSpeedSeconds;
// The longest a transfer may take in all, however fast its bytes come: a
// tile takes a second or two.
extern long tileTransferSeconds;
// The longest a converter may run on one tile before it is ended; it takes
// a tenth of a second or so.
extern long tileConverterSeconds;

// The most tile transfers to the tile server at a time: public servers ask
// their clients for a few connections at most. The others wait their turn.
extern int maxTileTransfers;
// The most converters running at once, beside the map's redraws.
extern int maxTileConverters;

#endif
