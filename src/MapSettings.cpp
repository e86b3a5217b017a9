#include "MapSettings.h"

// The build passes the three values as compile definitions.
std::string mapCacheDir = TOLVEX_MAP_CACHE_DIR;
std::string tileServerBaseUrl = TOLVEX_TILE_SERVER_BASE_URL;
std::string textureConverterPath = TOLVEX_TEXTURE_CONVERTER;
