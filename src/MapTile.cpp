#include "MapTile.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

#include "TxOpenGLTex.h"

#include "Fltk13WorldMap.h"
#include "MapSettings.h"
#include "OngoingDownload.h"
#include "ViewReach.h"

namespace {

// The levels whose tiles all exist from the start and come from the cache only.
const int largestWholeLevel = 2;
// Up to this level tiles are large enough to be bent along the sphere.
const int largestBentLevel = 4;

// Sub-quads per side of a tile of this level.
int subdivisions(int zoom)
{
    return zoom <= largestBentLevel ? 10 - 2 * zoom : 1;
}

// How much further than the view reaches the tiles are fetched, by how many
// globe radii fit into the view's shorter side (s): more where the globe's
// curve makes the view's edges reach further.
double margin(float s)
{
    if (s < 2)
        return 1.6;
    if (s < 4)
        return 1.45;
    if (s < 6)
        return 1.2;
    return 1;
}

// The column of a longitude counted from -180 without wrapping, so that
// the columns of a span that passes the antimeridian keep growing.
int64_t unwrappedColumn(double longitude, int size)
{
    return static_cast<int64_t>(std::floor((longitude + 180) / 360 * size));
}

// Columns first to last, counted as unwrappedColumn counts them.
struct ColumnRun {
    int64_t first, last;
};

// The columns of the arcs (degrees east of the view centre's longitude)
// stretched away from the centre's meridian by the factor, an arc wholly on
// one side of it keeping its near end: runs from the view's far side
// eastwards, apart from each other; one run of every column, from column 0,
// when they cover a whole turn.
std::vector<ColumnRun> columnRuns(const std::vector<LongitudeArc> &arcs, double longitude, double factor, int size)
{
    int64_t start = unwrappedColumn(longitude - 180, size);
    std::vector<ColumnRun> runs;
    for (const LongitudeArc &arc : arcs) {
        int64_t first = unwrappedColumn(longitude + std::min(arc.west, arc.west * factor), size);
        int64_t last = unwrappedColumn(longitude + std::max(arc.east, arc.east * factor), size);
        if (last - first + 1 >= size)
            return {{0, size - 1}};
        int64_t turns = static_cast<int64_t>(std::floor(static_cast<double>(first - start) / size));
        first -= turns * size;
        last -= turns * size;
        if (last >= start + size) {
            runs.push_back({start, last - size});
            last = start + size - 1;
        }
        runs.push_back({first, last});
    }
    std::sort(runs.begin(), runs.end(), [](const ColumnRun &a, const ColumnRun &b) { return a.first < b.first; });
    std::vector<ColumnRun> joined;
    int64_t covered = 0;
    for (const ColumnRun &run : runs)
        if (!joined.empty() && run.first <= joined.back().last + 1) {
            covered += std::max<int64_t>(0, run.last - joined.back().last);
            joined.back().last = std::max(joined.back().last, run.last);
        } else {
            covered += run.last - run.first + 1;
            joined.push_back(run);
        }
    if (covered >= size)
        return {{0, size - 1}};
    return joined;
}

// A run of columns of one row, eastwards across the antimeridian when needed.
void addColumns(std::vector<TilePosition> &positions, int y, const ColumnRun &run, int size)
{
    for (int64_t x = run.first; x <= run.last; ++x)
        positions.push_back({static_cast<int>((x % size + size) % size), y});
}

void globeVertex(float s, float t, double longitude, double latitude, double radius)
{
    glTexCoord2f(s, t);
    lonLatToUnitVector(longitude, latitude);
    glVertex3f(static_cast<float>(radius * unitVectorX), static_cast<float>(radius * unitVectorY),
               static_cast<float>(radius * unitVectorZ));
}

}

std::string zeroPad(int value, int width)
{
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

int lonToTileX(double longitude, int zoom)
{
    int n = 1 << zoom;
    int column = static_cast<int>(std::floor(n * (longitude + 180) / 360));
    if (column < 0)
        return column + n;
    if (column >= n)
        return column - n;
    return column;
}

int latToTileY(double latitude, int zoom)
{
    int n = 1 << zoom;
    if (latitude >= 90)
        return 0;
    double phi = latitude * pi / 180;
    double v = std::tan(phi) + 1 / std::cos(phi);
    if (!(v > 0))
        return n - 1;
    double row = std::floor((1 - std::log(v) / pi) / 2 * n);
    if (row < 0)
        return 0;
    if (row >= n)
        return n - 1;
    return static_cast<int>(row);
}

double tileXToLon(double x, int zoom)
{
    return x / (1 << zoom) * 360 - 180;
}

double tileYToLat(double y, int zoom)
{
    double m = pi - 2 * pi * y / (1 << zoom);
    return std::atan((std::exp(m) - std::exp(-m)) / 2) * degreesPerRadian;
}

std::string zoomFolderPath(int zoom)
{
    return mapCacheDir + zeroPad(zoom, 2);
}

std::string columnFolderPath(int zoom, int x)
{
    return zoomFolderPath(zoom) + "/" + zeroPad(x, 6);
}

MapTile::MapTile(int zoom, int x, int y)
    : zoom(zoom), x(x), y(y), ddsPath(columnFolderPath(zoom, x) + "/" + zeroPad(y, 6) + ".dds")
{
    std::cout << ddsPath << '\n';
}

MapTile::~MapTile() = default;

bool MapTile::loadTexture()
{
    std::unique_ptr<DDSImage> image = loadDDS(ddsPath.c_str());
    if (!image)
        return false;
    texture = std::make_unique<TxOpenGLTex>(*image, 0, false);
    if (!texture->isLoaded())
        texture.reset();  // drawn as a tile whose file is missing
    return texture != nullptr;
}

void MapTile::draw(double radius) const
{
    if (!texture) {
        drawPlaceholder(radius);
        return;
    }
    texture->bind();
    // Texture s runs west to east and t north to south: the first row of the
    // tile image is its northern edge.
    int n = subdivisions(zoom);
    for (int i = 0; i < n; ++i) {
        float t0 = static_cast<float>(i) / n, t1 = static_cast<float>(i + 1) / n;
        double a0 = tileYToLat(y + t0, zoom), a1 = tileYToLat(y + t1, zoom);
        for (int j = 0; j < n; ++j) {
            float s0 = static_cast<float>(j) / n, s1 = static_cast<float>(j + 1) / n;
            double o0 = tileXToLon(x + s0, zoom), o1 = tileXToLon(x + s1, zoom);
            glBegin(GL_QUADS);
            globeVertex(s0, t1, o0, a1, radius);
            globeVertex(s1, t1, o1, a1, radius);
            globeVertex(s1, t0, o1, a0, radius);
            globeVertex(s0, t0, o0, a0, radius);
            glEnd();
        }
    }
}

void MapTile::drawPlaceholder(double) const
{
    // A tile without image leaves the map's background showing.
}

double MapTile::west() const
{
    return tileXToLon(x, zoom);
}

double MapTile::east() const
{
    return tileXToLon(x + 1, zoom);
}

double MapTile::north() const
{
    return tileYToLat(y, zoom);
}

double MapTile::south() const
{
    return tileYToLat(y + 1, zoom);
}

MapTileLevel::MapTileLevel(int zoom) : zoom(zoom), size(1 << zoom)
{
    if (zoom > largestWholeLevel)
        return;
    // A tile whose DDS file is missing stays blank: these levels never download.
    for (int x = 0; x < size; ++x)
        for (int y = 0; y < size; ++y)
            addTile(x, y).loadTexture();
}

MapTileLevel::~MapTileLevel() = default;

MapTile &MapTileLevel::addTile(int x, int y)
{
    std::unique_ptr<MapTile> &tile = tiles[tileKey(x, y)];
    tile = std::make_unique<MapTile>(zoom, x, y);
    return *tile;
}

MapTile *MapTileLevel::findTile(int x, int y) const
{
    auto found = tiles.find(tileKey(x, y));
    return found == tiles.end() ? nullptr : found->second.get();
}

std::vector<TilePosition> MapTileLevel::visibleTiles(int w, int h, double radius, double longitude,
                                                     double latitude) const
{
    std::vector<TilePosition> positions;
    if (zoom <= largestWholeLevel) {
        for (int y = 0; y < size; ++y)
            addColumns(positions, y, {0, size - 1}, size);
        return positions;
    }
    ViewReach reach = viewReach(w, h, radius, latitude);
    // The tiles end at the Mercator square's edge: a view wholly beyond it,
    // close to a pole, shows none (rather than a whole row of tiles, all out
    // of sight, at a level of thousands of columns).
    double edge = tileYToLat(0, zoom);
    if (reach.south > edge || reach.north < -edge)
        return positions;
    // The margin stretches what the view shows away from its centre, in
    // latitude and in longitude alike: a row takes the longitudes shown
    // within it and between its edges drawn that much closer to the
    // centre's latitude (where a row beyond what the view shows finds some).
    double factor = margin(static_cast<float>(radius / std::min(w, h)));
    int firstRow = latToTileY(std::min(90.0, latitude + (reach.north - latitude) * factor), zoom);
    int lastRow = latToTileY(std::max(-90.0, latitude - (latitude - reach.south) * factor), zoom);
    for (int y = firstRow; y <= lastRow; ++y) {
        double north = tileYToLat(y, zoom), south = tileYToLat(y + 1, zoom);
        north = std::max(north, latitude + (north - latitude) / factor);
        south = std::min(south, latitude + (south - latitude) / factor);
        std::vector<LongitudeArc> arcs = longitudesShown(w, h, radius, latitude, south, north);
        for (const ColumnRun &run : columnRuns(arcs, longitude, factor, size))
            addColumns(positions, y, run, size);
    }
    return positions;
}

void MapTileLevel::draw(int w, int h, double radius, double longitude, double latitude)
{
    std::set<const MapTile *> inView;
    for (const TilePosition &position : visibleTiles(w, h, radius, longitude, latitude)) {
        MapTile *tile = findTile(position.x, position.y);
        if (tile == nullptr) {
            tile = &addTile(position.x, position.y);
            if (!tile->loadTexture())
                tile->download();
        } else if (tile->awaitsRequest()) {
            tile->download();
        }
        tile->draw(radius);
        inView.insert(tile);
    }
    startWaitingDownloads(inView);
}
