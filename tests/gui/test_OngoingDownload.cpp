#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <FL/Fl.H>

#include "DdsFiles.h"
#include "GlTestWindow.h"
#include "MapSettings.h"
#include "MapTile.h"
#include "OngoingDownload.h"
#include "TestFiles.h"
#include "TileServer.h"
#include "TileView.h"

namespace {

using Clock = std::chrono::steady_clock;

const char *const couldNotConnect = "curl ERROR: couldn't connect (check internet connection and firewall?)\n";

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The processor time of the calling thread: the event loop's, when it runs
// the map; the test server's threads are left out.
double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits as the event loop waits, until a timeout or an event comes; with no
// input, only the redraws asked for end a wait. Runs until every download is
// collected or the time is up; the longest wait.
Clock::duration runUntilCollected(int seconds)
{
    auto giveUp = Clock::now() + std::chrono::seconds(seconds);
    Clock::duration longestWait{};
    while (downloadsInFlight() && Clock::now() < giveUp) {
        Clock::time_point start = Clock::now();
        Fl::wait(5);
        longestWait = std::max(longestWait, Clock::now() - start);
    }
    return longestWait;
}

// What the view does in a spell of the event loop without input: the
// redraws it asks for and the processor time of the loop.
struct IdleSpell {
    int redraws;
    double cpuSeconds;
};

IdleSpell idleSpell(const TileView &view)
{
    int redrawsBefore = view.redraws();
    double cpuBefore = threadCpuSeconds();
    for (auto quietUntil = Clock::now() + std::chrono::milliseconds(500); Clock::now() < quietUntil;)
        Fl::wait(0.05);
    return {view.redraws() - redrawsBefore, threadCpuSeconds() - cpuBefore};
}

int folderMode(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Downloads from a tile server of the test into a cache of its own, converted
// by the real nvcompress; the GL window's context takes the textures.
class TileDownloadTest : public testing::Test {
protected:
    void SetUp() override
    {
        static bool curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
        ASSERT_TRUE(curlReady);
        savedCache = mapCacheDir;
        savedServer = tileServerBaseUrl;
        savedConverter = textureConverterPath;
        savedBounds = {maxTileBytes, tileConnectSeconds, tileLowSpeedBytesPerSecond, tileLowSpeedSeconds};
        mapCacheDir = cache.path() + "/";
        tileServerBaseUrl = server.baseUrl();
        initDownloads();
    }

    void TearDown() override
    {
        shutdownDownloads();
        mapCacheDir = savedCache;
        tileServerBaseUrl = savedServer;
        textureConverterPath = savedConverter;
        maxTileBytes = savedBounds[0];
        tileConnectSeconds = savedBounds[1];
        tileLowSpeedBytesPerSecond = savedBounds[2];
        tileLowSpeedSeconds = savedBounds[3];
    }

    void serveTile(int zoom, int x, int y, const std::string &colour)
    {
        writeSolidPng(servedTilePath(served.path(), zoom, x, y), 256, colour);
    }

    // Polls as the map's redraws do, until every download is collected.
    void pollUntilCollected(int seconds = 10)
    {
        auto giveUp = Clock::now() + std::chrono::seconds(seconds);
        while (downloadsInFlight() && Clock::now() < giveUp) {
            pollDownloads();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(downloadsInFlight()) << "a download was never collected";
    }

    // Advances the transfers without collecting them, until only this many run.
    void performUntilRunning(int transfers)
    {
        auto giveUp = Clock::now() + std::chrono::seconds(10);
        int running = -1;
        while (running != transfers && Clock::now() < giveUp) {
            curl_multi_perform(curlMultiHandle, &running);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(transfers, running);
    }

    // A converter that writes its arguments, one a line, to the returned log
    // and then runs nvcompress with them.
    std::string recordingConverter()
    {
        std::string log = tools / "converter.log";
        writeTextFile(tools / "converter", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log +
                                               "'\nexec /usr/bin/nvcompress \"$@\"\n");
        chmod((tools / "converter").c_str(), 0755);
        textureConverterPath = tools / "converter";
        return log;
    }

    std::string ddsPath(int zoom, int x, int y) const
    {
        return columnFolderPath(zoom, x) + "/" + zeroPad(y, 6) + ".dds";
    }

    std::string pngPath(int zoom, int x, int y) const
    {
        return columnFolderPath(zoom, x) + "/" + zeroPad(y, 6) + ".png";
    }

    GlTestWindow window;
    TempFolder cache, served, tools;
    TileServer server{served.path()};
    std::string savedCache, savedServer, savedConverter;
    std::vector<long> savedBounds;
};

}

TEST_F(TileDownloadTest, tilesComingIntoViewAreFetchedAndShownWithoutFurtherInput)
{
    for (const ColouredTile &tile : equatorTiles)
        serveTile(3, tile.x, tile.y, tile.colour);
    OutputCapture output;
    TileView view(3, 400, 400, 1000);
    EXPECT_LT(runUntilCollected(10), std::chrono::seconds(1)) << "the event loop slept while downloads were in flight";
    IdleSpell idle = idleSpell(view);
    output.stop();
    ASSERT_FALSE(downloadsInFlight());
    EXPECT_EQ(0, idle.redraws) << "redraws went on with no download left";
    view.make_current();
    for (const ColouredTile &tile : equatorTiles) {
        EXPECT_EQ(tile.pixel, pixelAt(view, tile.longitude, tile.latitude)) << tile.colour;
        EXPECT_TRUE(view.level().findTile(tile.x, tile.y)->hasTexture());
        EXPECT_TRUE(fileExists(ddsPath(3, tile.x, tile.y)));
        EXPECT_FALSE(fileExists(pngPath(3, tile.x, tile.y)));
        std::string requested = tileUrl(3, tile.x, tile.y) + "\n" + pngPath(3, tile.x, tile.y) + "\n";
        EXPECT_NE(std::string::npos, output.out().find(ddsPath(3, tile.x, tile.y) + "\n" + requested))
            << output.out();
    }
    EXPECT_EQ(4u, server.requests().size());
}

TEST_F(TileDownloadTest, theFirstDownloadMakesTheCacheFoldersAndTheNextOfTheColumnFindsThem)
{
    mapCacheDir = cache / "new/tiles/";
    serveTile(5, 17, 9, "lime");
    serveTile(5, 17, 10, "blue");
    OutputCapture output;
    MapTile first(5, 17, 9), second(5, 17, 10);
    first.download();
    pollUntilCollected();
    writeTextFile(columnFolderPath(5, 17) + "/kept", "");
    second.download();
    pollUntilCollected();
    output.stop();
    EXPECT_TRUE(first.hasTexture());
    EXPECT_TRUE(second.hasTexture());
    mode_t mask = umask(0);
    umask(mask);
    for (const std::string &folder :
         {cache / "new", cache / "new/tiles", zoomFolderPath(5), columnFolderPath(5, 17)})
        EXPECT_EQ(0755 & ~static_cast<int>(mask), folderMode(folder)) << folder;
    EXPECT_TRUE(fileExists(columnFolderPath(5, 17) + "/kept"));
    EXPECT_TRUE(fileExists(ddsPath(5, 17, 9)));
    EXPECT_TRUE(fileExists(ddsPath(5, 17, 10)));
    std::vector<std::string> expected = {
        ddsPath(5, 17, 9),
        ddsPath(5, 17, 10),
        server.baseUrl() + "cycle/5/17/9.png",
        cache / "new/tiles/05/000017/000009.png",
        server.baseUrl() + "cycle/5/17/10.png",
        cache / "new/tiles/05/000017/000010.png",
    };
    EXPECT_EQ(expected, lines(output.out()));
}

TEST_F(TileDownloadTest, aFinishedTransferIsCollectedByThePollWithoutAnotherRequest)
{
    serveTile(4, 8, 5, "red");
    OutputCapture quiet;
    MapTile tile(4, 8, 5);
    tile.download();
    auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (!tile.hasTexture() && Clock::now() < giveUp) {
        pollDownloads();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(tile.hasTexture());
    EXPECT_FALSE(downloadsInFlight());
}

TEST_F(TileDownloadTest, aTileTheServerDoesNotHaveStaysBlankAndLeavesNoFileBehind)
{
    std::string log = recordingConverter();
    OutputCapture output;
    MapTile tile(3, 1, 2);
    tile.download();
    pollUntilCollected();
    output.stop();
    EXPECT_EQ(std::vector<std::string>{"/cycle/3/1/2.png"}, server.answered());
    EXPECT_FALSE(tile.hasTexture());
    EXPECT_FALSE(fileExists(pngPath(3, 1, 2)));
    EXPECT_FALSE(fileExists(ddsPath(3, 1, 2)));
    EXPECT_EQ(std::string::npos, output.out().find("curl ERROR"));
    std::vector<std::string> converted = {"-nomips", "-bc1", pngPath(3, 1, 2), ddsPath(3, 1, 2)};
    EXPECT_EQ(converted, lines(fileContent(log)));
}

TEST_F(TileDownloadTest, aServerWhereNothingListensIsReportedOnceAndNothingIsConverted)
{
    std::string log = recordingConverter();
    tileServerBaseUrl = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    OutputCapture output;
    MapTile tile(6, 33, 21);
    tile.download();
    pollUntilCollected();
    output.stop();
    EXPECT_EQ(1u, occurrences(output.out(), couldNotConnect)) << output.out();
    EXPECT_EQ(std::string::npos, output.out().find(couldNotConnect + std::string("curl")));
    EXPECT_FALSE(fileExists(log));
    EXPECT_FALSE(fileExists(pngPath(6, 33, 21)));
    EXPECT_FALSE(tile.hasTexture());
}

TEST_F(TileDownloadTest, finishedTransfersAreCollectedInTheOrderLibcurlReportsThem)
{
    std::string log = recordingConverter();
    serveTile(3, 1, 1, "red");
    serveTile(3, 2, 2, "lime");
    serveTile(3, 5, 5, "blue");
    server.holdBack("/cycle/3/1/1.png");
    OutputCapture quiet;
    MapTile held(3, 1, 1), answered(3, 2, 2), third(3, 5, 5);
    held.download();
    answered.download();
    performUntilRunning(1);
    server.release("/cycle/3/1/1.png");
    performUntilRunning(0);
    third.download();
    EXPECT_TRUE(answered.hasTexture());
    EXPECT_TRUE(held.hasTexture());
    std::vector<std::string> converted = lines(fileContent(log));
    ASSERT_LE(8u, converted.size());
    EXPECT_EQ(pngPath(3, 2, 2), converted[2]);
    EXPECT_EQ(pngPath(3, 1, 1), converted[6]);
    pollUntilCollected();
    EXPECT_TRUE(third.hasTexture());
}

TEST_F(TileDownloadTest, aPngFileThatCannotBeWrittenGivesTheDownloadUpWithOneLine)
{
    writeTextFile(zoomFolderPath(7), "a file where the folder belongs");
    OutputCapture output;
    MapTile tile(7, 64, 40);
    tile.download();
    output.stop();
    EXPECT_FALSE(downloadsInFlight());
    std::vector<std::string> expected = {ddsPath(7, 64, 40), tileUrl(7, 64, 40), pngPath(7, 64, 40),
                                         "ERROR: cannot write the tile file " + pngPath(7, 64, 40)};
    EXPECT_EQ(expected, lines(output.out()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TileDownloadTest, cacheNamesReachTheConverterAsTheyAreAndNeverAShell)
{
    std::string marker = "shell-ran-" + std::to_string(getpid());
    mapCacheDir = cache / ("it's \"$(touch " + marker + ")\"; touch " + marker + " `touch " + marker + "` &/");
    makeFolder(mapCacheDir);
    std::string log = recordingConverter();
    serveTile(3, 6, 1, "blue");
    OutputCapture quiet;
    MapTile tile(3, 6, 1);
    tile.download();
    pollUntilCollected();
    quiet.stop();
    EXPECT_TRUE(tile.hasTexture());
    std::vector<std::string> converted = {"-nomips", "-bc1", pngPath(3, 6, 1), ddsPath(3, 6, 1)};
    EXPECT_EQ(converted, lines(fileContent(log)));
    EXPECT_FALSE(fileExists(pngPath(3, 6, 1)));
    EXPECT_FALSE(fileExists(marker));
    EXPECT_FALSE(fileExists(tools / marker));
}

// The sides at the bound of a tile image: an image within it is converted
// and shown; one beyond it is refused on its header with one line, and never
// reaches the converter.
TEST_F(TileDownloadTest, onlyAnImageOf1To1024PixelsASideReachesTheConverter)
{
    struct Served {
        int width, height;
        bool tile;
    };
    const std::vector<Served> images = {{1024, 1024, true}, {1, 1, true},   {1025, 256, false},
                                        {256, 1025, false}, {0, 256, false}, {256, 0, false}};
    std::string log = recordingConverter();
    int count = static_cast<int>(images.size());
    for (int x = 0; x < count; ++x)
        writeBlackPng(servedTilePath(served.path(), 4, x, 2), images[x].width, images[x].height);
    OutputCapture output;
    std::vector<std::unique_ptr<MapTile>> tiles;
    for (int x = 0; x < count; ++x) {
        tiles.push_back(std::make_unique<MapTile>(4, x, 2));
        tiles.back()->download();
    }
    pollUntilCollected();
    output.stop();
    std::string converted = fileContent(log);
    for (int x = 0; x < count; ++x) {
        std::string size = std::to_string(images[x].width) + " x " + std::to_string(images[x].height);
        std::string refused = "ERROR: tile image of " + size + " pixels, not 1 to 1024 a side (" + tileUrl(4, x, 2) + ")\n";
        EXPECT_EQ(images[x].tile ? 0u : 1u, occurrences(output.out(), refused)) << size << "\n" << output.out();
        EXPECT_EQ(images[x].tile, converted.find(pngPath(4, x, 2)) != std::string::npos) << size;
        EXPECT_EQ(images[x].tile, tiles[x]->hasTexture()) << size;
        EXPECT_FALSE(fileExists(pngPath(4, x, 2))) << size;
    }
}

// Each write of the body is taken into the stream's buffer; the full disk
// refuses the bytes only when the file is closed.
TEST_F(TileDownloadTest, aPngFileThatFailsOnlyAtItsCloseIsAFailedWriteThatIsNeverConverted)
{
    std::string log = recordingConverter();
    serveTile(5, 20, 11, "red");
    ASSERT_GT(4096u, std::filesystem::file_size(servedTilePath(served.path(), 5, 20, 11)))
        << "the body must fit in the stream's buffer";
    makeFolder(columnFolderPath(5, 20));
    std::filesystem::create_symlink("/dev/full", pngPath(5, 20, 11));
    OutputCapture output;
    MapTile tile(5, 20, 11);
    tile.download();
    pollUntilCollected();
    output.stop();
    EXPECT_EQ(std::vector<std::string>{"/cycle/5/20/11.png"}, server.answered());
    std::vector<std::string> expected = {
        ddsPath(5, 20, 11), tileUrl(5, 20, 11), pngPath(5, 20, 11),
        "curl ERROR: Failed writing received data to disk/application (" + tileUrl(5, 20, 11) + ")"};
    EXPECT_EQ(expected, lines(output.out()));
    EXPECT_FALSE(fileExists(log)) << "the converter ran";
    EXPECT_FALSE(tile.hasTexture());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(pngPath(5, 20, 11))));
}

namespace {

using BadAnswer = TileServer::BadAnswer;

// A transfer that a bound must end, and the reason libcurl gives.
struct EndedTransfer {
    std::string name;
    BadAnswer answer;
    std::string reason;
};

std::string transferName(const testing::TestParamInfo<EndedTransfer> &info)
{
    return info.param.name;
}

void PrintTo(const EndedTransfer &transfer, std::ostream *out)
{
    *out << transfer.name;
}

class EndedTransferTest : public TileDownloadTest, public testing::WithParamInterface<EndedTransfer> {};

}

INSTANTIATE_TEST_SUITE_P(
    BadTileServers, EndedTransferTest,
    testing::Values(
        EndedTransfer{"endlessBody", BadAnswer::endlessBody, "Failed writing received data to disk/application"},
        EndedTransfer{"announcedHugeBody", BadAnswer::announcedHugeBody, "Maximum file size exceeded"},
        EndedTransfer{"silence", BadAnswer::silence, "Timeout was reached"},
        EndedTransfer{"aByteASecond", BadAnswer::dripping, "Timeout was reached"}),
    transferName);

TEST_P(EndedTransferTest, endsAsAFailedDownloadWhileTheOtherTilesOfTheViewAreShownAndThenAllIsQuiet)
{
    tileLowSpeedSeconds = 2;
    std::string log = recordingConverter();
    for (const ColouredTile &tile : equatorTiles)
        serveTile(3, tile.x, tile.y, tile.colour);
    const ColouredTile &bad = equatorTiles[0];
    std::string badPath = "/cycle/3/3/3.png";
    server.answerBadly(badPath, GetParam().answer);
    OutputCapture output;
    TileView view(3, 400, 400, 1000);
    runUntilCollected(tileLowSpeedSeconds + 10);
    IdleSpell idle = idleSpell(view);
    output.stop();
    ASSERT_FALSE(downloadsInFlight()) << "a transfer was never ended";
    EXPECT_EQ(std::vector<std::string>{badPath}, server.hungUp()) << "the program did not end the transfer";
    EXPECT_EQ(0, idle.redraws) << "redraws went on with no download left";
    EXPECT_LT(idle.cpuSeconds, 0.05);

    EXPECT_FALSE(view.level().findTile(bad.x, bad.y)->hasTexture());
    EXPECT_FALSE(fileExists(pngPath(3, bad.x, bad.y)));
    EXPECT_FALSE(fileExists(ddsPath(3, bad.x, bad.y)));
    EXPECT_EQ(std::string::npos, fileContent(log).find(pngPath(3, bad.x, bad.y))) << "the converter ran on it";
    EXPECT_EQ(1u, occurrences(output.out(), "curl ERROR: "));
    EXPECT_NE(std::string::npos, output.out().find("curl ERROR: " + GetParam().reason + " (" +
                                                   tileUrl(3, bad.x, bad.y) + ")\n"))
        << output.out();

    view.make_current();
    EXPECT_EQ((Rgba{0, 0, 0, 255}), pixelAt(view, bad.longitude, bad.latitude));
    for (size_t i = 1; i < equatorTiles.size(); ++i) {
        const ColouredTile &tile = equatorTiles[i];
        EXPECT_EQ(tile.pixel, pixelAt(view, tile.longitude, tile.latitude)) << tile.colour;
        EXPECT_TRUE(fileExists(ddsPath(3, tile.x, tile.y))) << tile.colour;
    }
}

TEST_F(TileDownloadTest, anEndlessBodyIsCutAtTheTileSizeLimit)
{
    server.answerBadly("/cycle/3/2/5.png", TileServer::BadAnswer::endlessBody);
    OutputCapture quiet;
    MapTile tile(3, 2, 5);
    tile.download();
    pollUntilCollected();
    quiet.stop();
    EXPECT_EQ(std::vector<std::string>{"/cycle/3/2/5.png"}, server.hungUp());
    EXPECT_LE(maxTileBytes, server.badBodyBytes("/cycle/3/2/5.png")) << "ended before the limit";
    EXPECT_FALSE(fileExists(pngPath(3, 2, 5)));
}

TEST_F(TileDownloadTest, aServerThatNeverCompletesTheConnectionIsGivenUpAfterTheConnectTime)
{
    std::string log = recordingConverter();
    UnconnectableServer unconnectable;
    tileServerBaseUrl = unconnectable.baseUrl();
    tileConnectSeconds = 1;
    OutputCapture output;
    MapTile tile(5, 3, 7);
    tile.download();
    pollUntilCollected(tileConnectSeconds + 5);
    output.stop();
    EXPECT_NE(std::string::npos, output.out().find("curl ERROR: Timeout was reached (" + tileUrl(5, 3, 7) + ")\n"))
        << output.out();
    EXPECT_FALSE(fileExists(log));
    EXPECT_FALSE(fileExists(pngPath(5, 3, 7)));
    EXPECT_FALSE(tile.hasTexture());
}

TEST(TileWriteCallback, takesABodyUpToTheTileSizeLimitAndNothingBeyond)
{
    long saved = maxTileBytes;
    maxTileBytes = 10;
    TempFolder folder;
    std::FILE *file = std::fopen((folder / "tile.png").c_str(), "wb");
    char data[8] = "abcdefg";
    EXPECT_EQ(3u, writeToFile(data, 2, 3, file));
    EXPECT_EQ(4u, writeToFile(data, 1, 4, file));
    EXPECT_EQ(0u, writeToFile(data, 1, 1, file));
    std::fclose(file);
    maxTileBytes = saved;
    EXPECT_EQ("abcdefabcd", fileContent(folder / "tile.png"));
}
