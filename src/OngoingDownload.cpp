#include "OngoingDownload.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <optional>

#include "MapSettings.h"
#include "MapTile.h"
#include "PngHeader.h"
#include "platform/DirectoryCreation.h"
#include "platform/PathStatus.h"
#include "platform/ProcessRun.h"

std::list<OngoingDownload> ongoingDownloads;
CURLM *curlMultiHandle = nullptr;

namespace {

// A downloaded tile image on its way through the converter into the tile's
// DDS file; the PNG file is removed once the converter has ended.
struct TileConversion {
    MapTile *tile;  // not owned; the tile outlives its download
    std::string pngPath;
    std::optional<long> converter;  // its process once started; -1 when it could not be
    std::chrono::steady_clock::time_point started;  // of the converter
};

// The tiles waiting for a transfer, and the downloads done with theirs.
std::deque<MapTile *> waitingDownloads;
std::list<TileConversion> tileConversions;

// Creates every folder of path that does not exist yet, the cache root among them.
void makeMissingFolders(const std::string &path)
{
    for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1))
        if (!pathIsDirectory(path.substr(0, end)))
            makeDirectory(path.substr(0, end));
    if (!pathIsDirectory(path))
        makeDirectory(path);
}

std::string ddsPathOf(const std::string &pngPath)
{
    return pngPath.substr(0, pngPath.size() - 3) + "dds";
}

// A tile server can send anything, or nothing: each transfer ends once it
// passes a bound (see MapSettings).
void boundTransfer(CURL *curl)
{
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxTileBytes));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, tileConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, tileLowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, tileLowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, tileTransferSeconds);
}

// Tile servers send 256 or 512 pixels a side. A larger image, however small
// its file, would hold the redraw in the converter for seconds and fill the
// cache and the texture memory with hundreds of megabytes.
const uint32_t maxTileSide = 1024;

bool isTileSide(uint32_t side)
{
    return side > 0 && side <= maxTileSide;
}

// False when the last buffered bytes did not reach the file: a full disk may
// refuse them only here, after every write of the transfer was taken.
bool closeWritten(std::FILE *file)
{
    bool flushed = std::fflush(file) == 0;
    return std::fclose(file) == 0 && flushed;
}

// The tile's address, in parentheses after a line about it.
std::string aboutTile(const MapTile &tile)
{
    return " (" + tileUrl(tile.getZoom(), tile.getX(), tile.getY()) + ")";
}

// The line that tells why what a finished transfer wrote is not converted,
// or "" when it may be a tile image. A file that is no PNG is converted too.
std::string refusalLine(const OngoingDownload &download, CURLcode result, bool written)
{
    if (result == CURLE_COULDNT_CONNECT)
        return "curl ERROR: couldn't connect (check internet connection and firewall?)";
    std::string url = aboutTile(*download.tile);
    // Ended by a bound, cut off, or refused by the disk: not a whole answer.
    if (result != CURLE_OK || !written)
        return std::string("curl ERROR: ") + curl_easy_strerror(result != CURLE_OK ? result : CURLE_WRITE_ERROR) + url;
    // Redirects are not followed: only the tile itself is an answer.
    long status = 0;
    curl_easy_getinfo(download.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        return "ERROR: HTTP status " + std::to_string(status) + url;
    std::optional<PngSize> size = readPngSize(download.pngPath);
    if (size && !(isTileSide(size->width) && isTileSide(size->height)))
        return "ERROR: tile image of " + std::to_string(size->width) + " x " + std::to_string(size->height) +
               " pixels, not 1 to " + std::to_string(maxTileSide) + " a side" + url;
    return "";
}

void finishTransfer(const OngoingDownload &download, CURLcode result)
{
    std::string refused = refusalLine(download, result, closeWritten(download.file));
    curl_multi_remove_handle(curlMultiHandle, download.curl);
    curl_easy_cleanup(download.curl);
    if (refused.empty()) {
        tileConversions.push_back(TileConversion{download.tile, download.pngPath, std::nullopt, {}});
        return;
    }
    std::cout << refused << '\n';
    std::remove(download.pngPath.c_str());
}

void collectFinishedTransfers()
{
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(curlMultiHandle, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The message is gone once its handle is released: read it first.
        CURL *curl = message->easy_handle;
        CURLcode result = message->data.result;
        auto entry = std::find_if(ongoingDownloads.begin(), ongoingDownloads.end(),
                                  [curl](const OngoingDownload &download) { return download.curl == curl; });
        if (entry == ongoingDownloads.end())
            continue;
        finishTransfer(*entry, result);
        ongoingDownloads.erase(entry);
    }
}

// The line that tells why a conversion that has ended gave the tile no
// texture, or "" once the tile has it.
std::string conversionFailure(const TileConversion &conversion, int status)
{
    std::string url = aboutTile(*conversion.tile);
    if (*conversion.converter < 0)
        return "ERROR: cannot start the tile converter " + textureConverterPath + url;
    if (status != 0)
        return "ERROR: the tile converter failed with status " + std::to_string(status) + url;
    // Written whole and readable as a DDS file, or refused.
    if (!conversion.tile->loadTexture())
        return "ERROR: the tile converter left no DDS file that loads" + url;
    return "";
}

bool pastItsTime(const TileConversion &conversion)
{
    return std::chrono::steady_clock::now() - conversion.started > std::chrono::seconds(tileConverterSeconds);
}

// A converter that runs on and on holds its place for good: it is ended.
std::string overlongConversion(const TileConversion &conversion)
{
    endProgram(*conversion.converter);
    return "ERROR: the tile converter took longer than " + std::to_string(tileConverterSeconds) + " s" +
           aboutTile(*conversion.tile);
}

// The PNG file goes; so does the DDS file unless the tile has it as its texture.
void finishConversion(const TileConversion &conversion, const std::string &failure)
{
    if (!failure.empty()) {
        std::cout << failure << '\n';
        // What a failed converter left, empty or half written on a full
        // disk, is no tile: the next run downloads the tile again.
        std::remove(ddsPathOf(conversion.pngPath).c_str());
    }
    std::remove(conversion.pngPath.c_str());
}

// Once a conversion is over: the line that tells why it gave the tile no
// texture, or "" when it did. Nothing while it waits for its converter or
// the converter runs within its time.
std::optional<std::string> conversionOutcome(const TileConversion &conversion)
{
    if (!conversion.converter)
        return std::nullopt;
    if (std::optional<int> status = programEnded(*conversion.converter))
        return conversionFailure(conversion, *status);
    if (pastItsTime(conversion))
        return overlongConversion(conversion);
    return std::nullopt;
}

void collectEndedConversions()
{
    for (auto conversion = tileConversions.begin(); conversion != tileConversions.end();) {
        std::optional<std::string> failure = conversionOutcome(*conversion);
        if (!failure) {
            ++conversion;
            continue;
        }
        finishConversion(*conversion, *failure);
        conversion = tileConversions.erase(conversion);
    }
}

// A converter takes a processor for a tenth of a second or so: a few at a
// time leave the redraws theirs.
void startWaitingConversions()
{
    int running = static_cast<int>(std::count_if(tileConversions.begin(), tileConversions.end(),
                                                 [](const TileConversion &conversion) { return conversion.converter; }));
    for (TileConversion &conversion : tileConversions) {
        if (running >= maxTileConverters)
            return;
        if (conversion.converter)
            continue;
        conversion.converter =
            startProgram({textureConverterPath, "-nomips", "-bc1", conversion.pngPath, ddsPathOf(conversion.pngPath)});
        conversion.started = std::chrono::steady_clock::now();
        ++running;
    }
}

// A transfer the program gives up: nothing of it stays, its file neither.
void dropTransfer(const OngoingDownload &download)
{
    curl_multi_remove_handle(curlMultiHandle, download.curl);
    curl_easy_cleanup(download.curl);
    std::fclose(download.file);
    std::remove(download.pngPath.c_str());
}

bool transferFree()
{
    return static_cast<int>(ongoingDownloads.size()) < maxTileTransfers;
}

// The transfer bounds count from here: the easy handle joins the multi
// handle now, not while the tile waits.
void startTransfer(MapTile &tile)
{
    CURL *curl = curl_easy_init();
    std::string url = tileUrl(tile.getZoom(), tile.getX(), tile.getY());
    std::cout << url << '\n';
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    boundTransfer(curl);
    std::string columnFolder = columnFolderPath(tile.getZoom(), tile.getX());
    makeMissingFolders(columnFolder);
    std::string pngPath = columnFolder + "/" + zeroPad(tile.getY(), 6) + ".png";
    std::cout << pngPath << '\n';
    std::FILE *file = std::fopen(pngPath.c_str(), "wb");
    if (file == nullptr) {
        std::cout << "ERROR: cannot write the tile file " << pngPath << '\n';
        curl_easy_cleanup(curl);
        return;
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    curl_multi_add_handle(curlMultiHandle, curl);
    ongoingDownloads.push_back(OngoingDownload{tile.getX(), tile.getY(), tile.getZoom(), curl, file, pngPath, &tile});
    int running = 0;
    curl_multi_perform(curlMultiHandle, &running);
    collectFinishedDownloads();
}

// Tiles of the view wait while transfers run for tiles it no longer shows:
// those transfers end, so that they neither hold the transfers nor share the
// connection. Each such tile asks again once a walk reaches it, as a tile
// does whose download waited too long.
void makeWayForTheView(const std::set<const MapTile *> &inView)
{
    auto shown = [&inView](const MapTile *tile) { return inView.count(tile) != 0; };
    if (std::none_of(waitingDownloads.begin(), waitingDownloads.end(), shown))
        return;
    for (auto download = ongoingDownloads.begin(); download != ongoingDownloads.end();) {
        if (shown(download->tile)) {
            ++download;
            continue;
        }
        dropTransfer(*download);
        download->tile->giveUpRequest();
        download = ongoingDownloads.erase(download);
    }
}

// Whatever way the program ends, no converter it started outlives it.
void registerShutdownAtExit()
{
    static bool registered = std::atexit(shutdownDownloads) == 0;
    (void)registered;
}

}

std::string tileUrl(int zoom, int x, int y)
{
    return tileServerBaseUrl + "cycle/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" +
           std::to_string(y) + ".png";
}

void initDownloads()
{
    registerShutdownAtExit();
    curlMultiHandle = curl_multi_init();
}

void MapTile::download()
{
    requestGivenUp = false;
    if (waitingDownloads.empty() && transferFree())
        startTransfer(*this);
    else
        waitingDownloads.push_back(this);
}

void pollDownloads()
{
    fd_set readSet, writeSet, exceptionSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptionSet);
    int highest = -1;
    curl_multi_fdset(curlMultiHandle, &readSet, &writeSet, &exceptionSet, &highest);
    if (highest >= 0) {
        int running = 0;
        curl_multi_perform(curlMultiHandle, &running);
    }
    collectFinishedDownloads();
}

void collectFinishedDownloads()
{
    collectFinishedTransfers();
    collectEndedConversions();
    startWaitingConversions();
}

void startWaitingDownloads(const std::set<const MapTile *> &inView)
{
    makeWayForTheView(inView);
    while (!waitingDownloads.empty() && transferFree()) {
        MapTile *tile = waitingDownloads.front();
        waitingDownloads.pop_front();
        if (inView.count(tile) != 0)
            startTransfer(*tile);
        else
            tile->giveUpRequest();
    }
}

bool downloadsInFlight()
{
    return !waitingDownloads.empty() || !ongoingDownloads.empty() || !tileConversions.empty();
}

void shutdownDownloads()
{
    waitingDownloads.clear();
    for (const OngoingDownload &download : ongoingDownloads)
        dropTransfer(download);
    ongoingDownloads.clear();
    if (curlMultiHandle != nullptr)
        curl_multi_cleanup(curlMultiHandle);
    curlMultiHandle = nullptr;
    // Converters are ended, not waited for: one may never end. What they
    // wrote is no tile, and the PNG files are no use to the next run.
    for (const TileConversion &conversion : tileConversions) {
        if (conversion.converter) {
            endProgram(*conversion.converter);
            std::remove(ddsPathOf(conversion.pngPath).c_str());
        }
        std::remove(conversion.pngPath.c_str());
    }
    tileConversions.clear();
}

size_t writeToFile(char *data, size_t size, size_t count, void *file)
{
    std::FILE *stream = static_cast<std::FILE *>(file);
    // The file was opened empty for this transfer, so its position is the
    // body received so far. Taking nothing ends the transfer.
    if (std::ftell(stream) + static_cast<long>(size * count) > maxTileBytes)
        return 0;
    return std::fwrite(data, size, count, stream);
}
