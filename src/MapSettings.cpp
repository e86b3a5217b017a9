#include "MapSettings.h"

// The first three values come from the build's settings (written by CMake).
#include "MapSettingsValues.h"

std::string mapCacheDir = TOLVEX_MAP_CACHE_DIR;
std::string tileServerBaseUrl = TOLVEX_TILE_SERVER_BASE_URL;
std::string textureConverterPath = TOLVEX_TEXTURE_CONVERTER;

long maxTileBytes = 8L * 1024 * 1024;
long tileConnectSeconds = 10;
long tileLowSpeedBytesPerSecond = 100;
long tileLowSpeedSeconds = 30;
long tileTransferSeconds = 60;
long tileConverterSeconds = 30;

int maxTileTransfers = 6;
int maxTileConverters = 2;
