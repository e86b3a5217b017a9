#ifndef TOLVEX_MAP_TILE_H
#define TOLVEX_MAP_TILE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TxOpenGLTex;

// The Web-Mercator tile pyramid: level z has 2^z x 2^z tiles, columns from
// longitude -180 eastwards, rows from about 85.0511 degrees north southwards.

// value in decimal, "0" characters in front up to width characters.
std::string zeroPad(int value, int width);

// The tile column or row holding a position, clamped to the level.
int lonToTileX(double longitude, int zoom);
int latToTileY(double latitude, int zoom);
// The degrees of a column or row position; fractions fall inside a tile.
double tileXToLon(double x, int zoom);
double tileYToLat(double y, int zoom);

// The cache folders of a level and of one of its columns (no "/" at the end).
std::string zoomFolderPath(int zoom);
std::string columnFolderPath(int zoom, int x);

// One tile that has come into view: its cache file and, once loaded, its
// texture, drawn as a patch of the globe.
class MapTile {
public:
    // Writes the DDS path to standard output; touches no file.
    MapTile(int zoom, int x, int y);
    ~MapTile();
    MapTile(const MapTile &) = delete;
    MapTile &operator=(const MapTile &) = delete;

    // Needs the map's GL context. False when the DDS file is missing or
    // unreadable, or OpenGL refuses its image.
    bool loadTexture();
    // Asks the tile server for the image, at once while a transfer is free
    // and no other tile waits for one, else in its turn; the texture follows
    // once the download is collected and converted.
    void download();
    // The tile's download waited until its view had moved on and was given
    // up unsent, or its transfer was ended to make way for the tiles of the
    // view: the tile asks again when the walk next reaches it.
    void giveUpRequest() { requestGivenUp = true; }
    bool awaitsRequest() const { return requestGivenUp; }
    // The tile on the sphere of that radius, in globe coordinates; nothing
    // while it has no texture. Binds the texture and changes nothing else.
    void draw(double radius) const;
    void drawPlaceholder(double radius) const;

    double west() const;
    double east() const;
    double north() const;
    double south() const;

    int getZoom() const { return zoom; }
    int getX() const { return x; }
    int getY() const { return y; }
    const std::string &getDdsPath() const { return ddsPath; }
    bool hasTexture() const { return texture != nullptr; }

private:
    int zoom;
    int x;
    int y;
    std::unique_ptr<TxOpenGLTex> texture;
    std::string ddsPath;
    bool requestGivenUp = false;
};

struct TilePosition {
    int x;
    int y;
    bool operator==(const TilePosition &other) const { return x == other.x && y == other.y; }
};

// One zoom level: the tiles made so far, and the walk over those in view.
class MapTileLevel {
public:
    // Levels 0 to 2 make and load all their tiles at once, from the cache
    // only; needs the map's GL context then.
    explicit MapTileLevel(int zoom);
    ~MapTileLevel();
    MapTileLevel(const MapTileLevel &) = delete;
    MapTileLevel &operator=(const MapTileLevel &) = delete;

    // Draws the tiles in view of a w x h pixel map whose globe has this
    // radius and whose centre is at (longitude, latitude); a tile seen for
    // the first time is loaded from the cache or else downloaded, and so is
    // one whose download was given up unsent. Then the downloads waiting
    // for a transfer take their turns, if they are still in view.
    void draw(int w, int h, double radius, double longitude, double latitude);

    // The tiles draw visits, in its order: rows from north to south, each in
    // runs from the view's far side eastwards, across the antimeridian when
    // needed. Each row holds the columns of the longitudes that the view
    // shows within it, and the rows those of the latitudes it shows, both
    // stretched away from the centre by the level's margin.
    std::vector<TilePosition> visibleTiles(int w, int h, double radius, double longitude,
                                           double latitude) const;

    // Row-major, so that every tile up to zoom 18 has a key of its own.
    int64_t tileKey(int x, int y) const { return static_cast<int64_t>(y) * size + x; }
    MapTile *findTile(int x, int y) const;
    size_t tileCount() const { return tiles.size(); }
    int getZoom() const { return zoom; }

private:
    MapTile &addTile(int x, int y);

    int zoom;
    int size;
    std::map<int64_t, std::unique_ptr<MapTile>> tiles;
};

#endif
