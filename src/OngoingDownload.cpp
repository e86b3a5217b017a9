#include "OngoingDownload.h"

#include <algorithm>
#include <iostream>

#include "MapSettings.h"
#include "MapTile.h"
#include "PngHeader.h"
#include "platform/DirectoryCreation.h"
#include "platform/PathStatus.h"
#include "platform/ProcessRun.h"

std::list<OngoingDownload> ongoingDownloads;
CURLM *curlMultiHandle = nullptr;

namespace {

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
}

// The results of a transfer that was ended (by a bound, or by a file that
// took no more data): what it wrote is not a whole tile.
bool endedEarly(CURLcode result)
{
    return result == CURLE_OPERATION_TIMEDOUT || result == CURLE_FILESIZE_EXCEEDED || result == CURLE_WRITE_ERROR;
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

// The line that tells why what a finished transfer wrote is not converted,
// or "" when it may be a tile image. A file that is no PNG is converted too.
std::string refusalLine(const OngoingDownload &download, CURLcode result, bool written)
{
    if (result == CURLE_COULDNT_CONNECT)
        return "curl ERROR: couldn't connect (check internet connection and firewall?)";
    std::string url = " (" + tileUrl(download.zoom, download.x, download.y) + ")";
    if (endedEarly(result) || !written)
        return std::string("curl ERROR: ") + curl_easy_strerror(endedEarly(result) ? result : CURLE_WRITE_ERROR) + url;
    std::optional<PngSize> size = readPngSize(download.pngPath);
    if (size && !(isTileSide(size->width) && isTileSide(size->height)))
        return "ERROR: tile image of " + std::to_string(size->width) + " x " + std::to_string(size->height) +
               " pixels, not 1 to " + std::to_string(maxTileSide) + " a side" + url;
    return "";
}

void finishDownload(const OngoingDownload &download, CURLcode result)
{
    std::string refused = refusalLine(download, result, closeWritten(download.file));
    if (!refused.empty()) {
        std::cout << refused << '\n';
    } else {
        // Whatever came, an image or an error page: what the converter cannot
        // read leaves no DDS file, and the tile stays blank.
        runAndWait({textureConverterPath, "-nomips", "-bc1", download.pngPath, ddsPathOf(download.pngPath)});
        download.tile->loadTexture();
    }
    std::remove(download.pngPath.c_str());
    curl_multi_remove_handle(curlMultiHandle, download.curl);
    curl_easy_cleanup(download.curl);
}

}

std::string tileUrl(int zoom, int x, int y)
{
    return tileServerBaseUrl + "cycle/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" +
           std::to_string(y) + ".png";
}

void initDownloads()
{
    curlMultiHandle = curl_multi_init();
}

void MapTile::download()
{
    CURL *curl = curl_easy_init();
    std::string url = tileUrl(zoom, x, y);
    std::cout << url << '\n';
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    boundTransfer(curl);
    std::string columnFolder = columnFolderPath(zoom, x);
    makeMissingFolders(columnFolder);
    std::string pngPath = columnFolder + "/" + zeroPad(y, 6) + ".png";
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
    ongoingDownloads.push_back(OngoingDownload{x, y, zoom, curl, file, pngPath, this});
    int running = 0;
    curl_multi_perform(curlMultiHandle, &running);
    collectFinishedDownloads();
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
        finishDownload(*entry, result);
        ongoingDownloads.erase(entry);
    }
}

bool downloadsInFlight()
{
    return !ongoingDownloads.empty();
}

void shutdownDownloads()
{
    for (const OngoingDownload &download : ongoingDownloads) {
        curl_multi_remove_handle(curlMultiHandle, download.curl);
        curl_easy_cleanup(download.curl);
        std::fclose(download.file);
    }
    ongoingDownloads.clear();
    curl_multi_cleanup(curlMultiHandle);
    curlMultiHandle = nullptr;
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
