#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <FL/Fl.H>

#include "DdsFiles.h"
#include "GlTestWindow.h"
#include "LeftProcesses.h"
#include "MapSettings.h"
#include "MapTile.h"
#include "OngoingDownload.h"
#include "ProgramRun.h"
#include "Programs.h"
#include "TestFiles.h"
#include "TileServer.h"
#include "TileView.h"
#include "TxOpenGLTex.h"

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for what a test waits for, downloads and converters among it,
// on a busy machine; a wait that lasts it has failed.
const int patienceSeconds = 90;
// The longest the event loop sleeps in one go: only when no redraw is asked
// for does a wait last that long.
const double longestSleepSeconds = 20;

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
Clock::duration runUntilCollected()
{
    auto giveUp = Clock::now() + std::chrono::seconds(patienceSeconds);
    Clock::duration longestWait{};
    while (downloadsInFlight() && Clock::now() < giveUp) {
        Clock::time_point start = Clock::now();
        Fl::wait(longestSleepSeconds);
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
        savedBounds = {maxTileBytes,        tileConnectSeconds,  tileLowSpeedBytesPerSecond,
                       tileLowSpeedSeconds, tileTransferSeconds, tileConverterSeconds};
        savedRunning = {maxTileTransfers, maxTileConverters};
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
        tileTransferSeconds = savedBounds[4];
        tileConverterSeconds = savedBounds[5];
        maxTileTransfers = savedRunning[0];
        maxTileConverters = savedRunning[1];
    }

    void serveTile(int zoom, int x, int y, const std::string &colour)
    {
        writeSolidPng(servedTilePath(served.path(), zoom, x, y), 256, colour);
    }

    // Polls as the map's redraws do, until the condition holds or the time
    // is up; whether it held.
    bool pollUntil(const std::function<bool()> &condition)
    {
        auto giveUp = Clock::now() + std::chrono::seconds(patienceSeconds);
        while (!condition() && Clock::now() < giveUp) {
            pollDownloads();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }

    // Polls until every download is collected.
    void pollUntilCollected()
    {
        EXPECT_TRUE(pollUntil([] { return !downloadsInFlight(); })) << "a download was never collected";
    }

    // Advances the transfers without collecting them, until only this many run.
    void performUntilRunning(int transfers)
    {
        auto giveUp = Clock::now() + std::chrono::seconds(patienceSeconds);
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

    // A converter that notes the PNG file of each run in converterRuns(). Its
    // first runs write the first bytes of their DDS file, note their process
    // in hungConverters() and hang for minutes; the later ones run nvcompress.
    void hangingConverter(int hangingRuns)
    {
        writeTextFile(tools / "converter", "#!/bin/sh\necho \"$3\" >> '" + converterRuns() + "'\n"
                                           "if [ $(wc -l < '" + converterRuns() + "') -le " +
                                               std::to_string(hangingRuns) + " ]; then\n"
                                           "    printf 'DDS ' > \"$4\"\n"
                                           "    echo $$ >> '" + hungConverters() + "'\n"
                                           "    exec sleep 100\n"
                                           "fi\n"
                                           "exec /usr/bin/nvcompress \"$@\"\n");
        chmod((tools / "converter").c_str(), 0755);
        textureConverterPath = tools / "converter";
    }

    std::string converterRuns() const { return tools / "runs"; }
    std::string hungConverters() const { return tools / "hung"; }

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
    std::vector<int> savedRunning;
};

}

TEST_F(TileDownloadTest, tilesComingIntoViewAreFetchedAndShownWithoutFurtherInput)
{
    for (const ColouredTile &tile : equatorTiles)
        serveTile(3, tile.x, tile.y, tile.colour);
    OutputCapture output;
    TileView view(3, 400, 400, 1000);
    EXPECT_LT(runUntilCollected(), std::chrono::duration<double>(longestSleepSeconds / 2))
        << "the event loop slept while downloads were in flight";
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
    EXPECT_TRUE(pollUntil([&] { return tile.hasTexture(); }));
    EXPECT_FALSE(downloadsInFlight());
}

// Answers that are no tile, each to a tile of its own, all at once: each is
// a failed download with one line, and never reaches the converter.
TEST_F(TileDownloadTest, anAnswerOtherThanATileIsAFailedDownloadWithOneLineAndNoConverter)
{
    struct Answer {
        std::string name, response, reason;
    };
    const std::string htmlPage = "<html><body><h1>403 Forbidden</h1></body></html>";
    const std::vector<Answer> answers = {
        {"the server has no such tile", "", "ERROR: HTTP status 404"},
        {"a server error",
         "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         "ERROR: HTTP status 500"},
        {"an HTML error page",
         "HTTP/1.1 403 Forbidden\r\nContent-Type: text/html\r\nContent-Length: " +
             std::to_string(htmlPage.size()) + "\r\nConnection: close\r\n\r\n" + htmlPage,
         "ERROR: HTTP status 403"},
        {"a redirect to itself",
         "HTTP/1.1 302 Found\r\nLocation: /cycle/4/3/5.png\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         "ERROR: HTTP status 302"},
        {"a connection closed without an answer", "",
         "curl ERROR: Server returned nothing (no headers, no data)"},
    };
    std::string log = recordingConverter();
    int count = static_cast<int>(answers.size());
    // The first is left to the server, which has no such file.
    for (int x = 1; x < count; ++x)
        server.answerWith("/cycle/4/" + std::to_string(x) + "/5.png", answers[x].response);
    OutputCapture output;
    std::vector<std::unique_ptr<MapTile>> tiles;
    for (int x = 0; x < count; ++x) {
        tiles.push_back(std::make_unique<MapTile>(4, x, 5));
        tiles.back()->download();
    }
    pollUntilCollected();
    output.stop();
    for (int x = 0; x < count; ++x) {
        const std::string &name = answers[x].name;
        std::string url = " (" + tileUrl(4, x, 5) + ")";
        EXPECT_EQ(1u, occurrences(output.out(), url)) << name << "\n" << output.out();
        EXPECT_EQ(1u, occurrences(output.out(), answers[x].reason + url + "\n")) << name << "\n" << output.out();
        EXPECT_FALSE(tiles[x]->hasTexture()) << name;
        EXPECT_FALSE(fileExists(pngPath(4, x, 5))) << name;
        EXPECT_FALSE(fileExists(ddsPath(4, x, 5))) << name;
    }
    EXPECT_EQ(static_cast<size_t>(count), server.answered().size());
    EXPECT_FALSE(fileExists(log)) << "the converter ran on " << fileContent(log);
}

namespace {

// A converter that fails in its own way, and the line that tells of it.
struct FailingConverter {
    std::string name;
    std::string script;  // "" for a converter that does not exist
    std::string reason;
};

}

// The tile is then blank like that of any failed download, and whatever the
// converter wrote is gone, so that the next run downloads the tile again.
TEST_F(TileDownloadTest, aFailedConversionLeavesNoDdsFileAndOneLineNamingTheTile)
{
    const std::vector<FailingConverter> converters = {
        {"ends with an error", "printf 'DDS ' > \"$4\"; exit 3", "ERROR: the tile converter failed with status 3"},
        {"writes an empty file", ": > \"$4\"", "ERROR: the tile converter left no DDS file that loads"},
        {"writes half the file", "/usr/bin/nvcompress \"$@\" && truncate -s 16000 \"$4\"",
         "ERROR: the tile converter left no DDS file that loads"},
        {"is not there", "", "ERROR: cannot start the tile converter " + (tools / "missing")},
        {"gets a page that is no image", "exec /usr/bin/nvcompress \"$@\"",
         "ERROR: the tile converter failed with status 1"},
    };
    const std::string htmlPage = "<html><body>Please sign in</body></html>";
    server.answerWith("/cycle/6/4/20.png", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                               std::to_string(htmlPage.size()) + "\r\n\r\n" + htmlPage);
    for (int x = 0; x < static_cast<int>(converters.size()); ++x) {
        const FailingConverter &converter = converters[x];
        serveTile(6, x, 20, "red");
        textureConverterPath = tools / "missing";
        if (!converter.script.empty()) {
            textureConverterPath = tools / ("converter" + std::to_string(x));
            writeTextFile(textureConverterPath, "#!/bin/sh\n" + converter.script + "\n");
            chmod(textureConverterPath.c_str(), 0755);
        }
        OutputCapture output;
        MapTile tile(6, x, 20);
        tile.download();
        pollUntilCollected();
        output.stop();
        std::vector<std::string> expected = {ddsPath(6, x, 20), tileUrl(6, x, 20), pngPath(6, x, 20),
                                             converter.reason + " (" + tileUrl(6, x, 20) + ")"};
        EXPECT_EQ(expected, lines(output.out())) << converter.name;
        EXPECT_FALSE(tile.hasTexture()) << converter.name;
        EXPECT_FALSE(fileExists(ddsPath(6, x, 20))) << converter.name;
        EXPECT_FALSE(fileExists(pngPath(6, x, 20))) << converter.name;
    }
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

// One converter at a time, so that the converters' order is the order of
// collection.
TEST_F(TileDownloadTest, finishedTransfersAreCollectedInTheOrderLibcurlReportsThem)
{
    maxTileConverters = 1;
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
    pollUntilCollected();
    EXPECT_TRUE(answered.hasTexture());
    EXPECT_TRUE(held.hasTexture());
    EXPECT_TRUE(third.hasTexture());
    std::vector<std::string> converted = lines(fileContent(log));
    ASSERT_EQ(12u, converted.size());
    EXPECT_EQ(pngPath(3, 2, 2), converted[2]);
    EXPECT_EQ(pngPath(3, 1, 1), converted[6]);
    EXPECT_EQ(pngPath(3, 5, 5), converted[10]);
}

// The converters wait, each until the test lets it go on: the polls go on
// meanwhile, and no more converters run than the bound.
TEST_F(TileDownloadTest, convertersRunBesideThePollsAtMostTwoAtOnceAndTheirTilesShowOnceTheyHaveEnded)
{
    ASSERT_EQ(2, maxTileConverters);
    std::string log = tools / "converter.log", goOn = tools / "go-on";
    // Each waits for go-on, half a minute at most: code that waited for its
    // converter would get it back then and fail the test, not hang.
    writeTextFile(tools / "converter", "#!/bin/sh\necho \"start $3\" >> '" + log + "'\ni=0\n"
                                       "while [ ! -e '" + goOn + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done\n"
                                       "echo \"end $3\" >> '" + log + "'\nexec /usr/bin/nvcompress \"$@\"\n");
    chmod((tools / "converter").c_str(), 0755);
    textureConverterPath = tools / "converter";
    std::vector<std::unique_ptr<MapTile>> tiles;
    OutputCapture quiet;
    for (int x = 0; x < 3; ++x) {
        serveTile(4, x, 6, "blue");
        tiles.push_back(std::make_unique<MapTile>(4, x, 6));
        tiles.back()->download();
    }
    auto started = [&] { return occurrences(fileContent(log), "start "); };
    ASSERT_TRUE(pollUntil([&] { return ongoingDownloads.empty() && fileExists(log) && started() >= 2; }))
        << "the polls waited for a converter: " << (fileExists(log) ? fileContent(log) : "");
    EXPECT_EQ(2u, started()) << fileContent(log);
    EXPECT_EQ(0u, occurrences(fileContent(log), "end ")) << fileContent(log);
    EXPECT_TRUE(downloadsInFlight());
    for (const auto &tile : tiles)
        EXPECT_FALSE(tile->hasTexture());

    writeTextFile(goOn, "");
    pollUntilCollected();
    quiet.stop();
    for (int x = 0; x < 3; ++x) {
        EXPECT_TRUE(tiles[x]->hasTexture()) << x;
        EXPECT_FALSE(fileExists(pngPath(4, x, 6))) << x;
    }
    int running = 0, mostRunning = 0;
    for (const std::string &line : lines(fileContent(log))) {
        running += line.compare(0, 6, "start ") == 0 ? 1 : -1;
        mostRunning = std::max(mostRunning, running);
    }
    EXPECT_EQ(2, mostRunning) << fileContent(log);
    EXPECT_EQ(3u, started());
}

// The first two converters never end on their own: each is ended once it has
// run past its time, as a failed conversion, and the converters after them
// take the places they held.
TEST_F(TileDownloadTest, aConverterPastItsTimeIsEndedAsAFailedConversionAndTheOtherTilesOfTheViewAreShown)
{
    tileConverterSeconds = 2;
    hangingConverter(2);
    for (const ColouredTile &tile : equatorTiles)
        serveTile(3, tile.x, tile.y, tile.colour);
    OutputCapture output;
    TileView view(3, 400, 400, 1000);
    runUntilCollected();
    output.stop();
    bool collected = !downloadsInFlight();
    std::vector<int> hung = processIdsIn(hungConverters());
    for (int pid : hung)
        EXPECT_TRUE(processGone(pid)) << "converter " << pid << " was not ended and reaped";
    killLeftOver(hung);
    ASSERT_TRUE(collected) << "a conversion was never collected";
    ASSERT_EQ(2u, hung.size());
    std::vector<std::string> runs = lines(fileContent(converterRuns()));
    ASSERT_EQ(4u, runs.size()) << fileContent(converterRuns());
    view.make_current();
    for (const ColouredTile &tile : equatorTiles) {
        bool ended = std::find(runs.begin(), runs.begin() + 2, pngPath(3, tile.x, tile.y)) != runs.begin() + 2;
        std::string line = "ERROR: the tile converter took longer than 2 s (" + tileUrl(3, tile.x, tile.y) + ")\n";
        EXPECT_EQ(ended ? 1u : 0u, occurrences(output.out(), line)) << tile.colour << "\n" << output.out();
        EXPECT_EQ(!ended, view.level().findTile(tile.x, tile.y)->hasTexture()) << tile.colour;
        EXPECT_EQ(ended ? (Rgba{0, 0, 0, 255}) : tile.pixel, pixelAt(view, tile.longitude, tile.latitude))
            << tile.colour;
        EXPECT_EQ(!ended, fileExists(ddsPath(3, tile.x, tile.y))) << tile.colour << ": a half-made DDS file is left";
        EXPECT_FALSE(fileExists(pngPath(3, tile.x, tile.y))) << tile.colour;
    }
    EXPECT_EQ(2u, occurrences(output.out(), "ERROR")) << output.out();
}

// The map's end, and a new GL context, shut the downloads down: a converter
// that would run for minutes is ended at once, and no file is left of the
// downloads dropped: the one converting, the one waiting for the converter
// and the one whose answer is held back.
TEST_F(TileDownloadTest, shuttingDownEndsTheConverterAtOnceAndLeavesNoFileOfTheDownloadsItDrops)
{
    maxTileConverters = 1;
    tileConverterSeconds = 600;
    hangingConverter(3);
    for (int y = 1; y <= 3; ++y)
        serveTile(5, 1, y, "red");
    server.holdBack("/cycle/5/1/3.png");
    OutputCapture quiet;
    std::vector<std::unique_ptr<MapTile>> tiles;
    for (int y = 1; y <= 3; ++y) {
        tiles.push_back(std::make_unique<MapTile>(5, 1, y));
        tiles.back()->download();
    }
    bool converting = pollUntil(
        [&] { return ongoingDownloads.size() == 1 && processIdsIn(hungConverters()).size() == 1; });
    quiet.stop();
    ASSERT_TRUE(converting) << "the first two tiles were never transferred and one of them converted";
    for (int y = 1; y <= 3; ++y)
        ASSERT_TRUE(fileExists(pngPath(5, 1, y))) << "no PNG file of row " << y;
    std::string runs = fileContent(converterRuns());
    ASSERT_TRUE(fileExists(ddsPath(5, 1, 1)) || fileExists(ddsPath(5, 1, 2))) << "no DDS file begun";

    shutdownDownloads();
    std::vector<int> hung = processIdsIn(hungConverters());
    EXPECT_TRUE(processGone(hung.front())) << "the converter was not ended and reaped";
    killLeftOver(hung);
    EXPECT_EQ(runs, fileContent(converterRuns())) << "a converter was started";
    for (int y = 1; y <= 3; ++y) {
        EXPECT_FALSE(fileExists(pngPath(5, 1, y))) << "the PNG file of row " << y << " is left";
        EXPECT_FALSE(fileExists(ddsPath(5, 1, y))) << "the DDS file of row " << y << " is left";
        EXPECT_FALSE(tiles[y - 1]->hasTexture()) << y;
    }
    EXPECT_FALSE(downloadsInFlight());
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
    // No transfer was made that could send a request later.
    int running = -1;
    curl_multi_perform(curlMultiHandle, &running);
    EXPECT_EQ(0, running) << "a transfer was started without its file";
    EXPECT_TRUE(ongoingDownloads.empty());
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

// A transfer that a bound must end, the reason libcurl gives, and the bound
// on the whole transfer: far off, but for the answer that only it ends.
struct EndedTransfer {
    std::string name;
    BadAnswer answer;
    std::string reason;
    long transferSeconds;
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
        EndedTransfer{"endlessBody", BadAnswer::endlessBody, "Failed writing received data to disk/application", 120},
        EndedTransfer{"announcedHugeBody", BadAnswer::announcedHugeBody, "Maximum file size exceeded", 120},
        EndedTransfer{"silence", BadAnswer::silence, "Timeout was reached", 120},
        EndedTransfer{"aByteASecond", BadAnswer::dripping, "Timeout was reached", 120},
        EndedTransfer{"twoHundredBytesASecond", BadAnswer::trickling, "Timeout was reached", 3}),
    transferName);

TEST_P(EndedTransferTest, endsAsAFailedDownloadWhileTheOtherTilesOfTheViewAreShownAndThenAllIsQuiet)
{
    // Below 100 bytes a second for 2 s.
    tileLowSpeedSeconds = 2;
    tileTransferSeconds = GetParam().transferSeconds;
    std::string log = recordingConverter();
    for (const ColouredTile &tile : equatorTiles)
        serveTile(3, tile.x, tile.y, tile.colour);
    const ColouredTile &bad = equatorTiles[0];
    std::string badPath = "/cycle/3/3/3.png";
    server.answerBadly(badPath, GetParam().answer);
    OutputCapture output;
    TileView view(3, 400, 400, 1000);
    runUntilCollected();
    IdleSpell idle = idleSpell(view);
    output.stop();
    ASSERT_FALSE(downloadsInFlight()) << "a transfer was never ended";
    EXPECT_TRUE(eventually([&] { return !server.hungUp().empty(); }, patienceSeconds));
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
    // The server's thread sees the hang-up in its own time.
    EXPECT_TRUE(eventually([&] { return !server.hungUp().empty(); }, patienceSeconds));
    EXPECT_EQ(std::vector<std::string>{"/cycle/3/2/5.png"}, server.hungUp());
    EXPECT_LE(maxTileBytes, server.badBodyBytes("/cycle/3/2/5.png")) << "ended before the limit";
    EXPECT_FALSE(fileExists(pngPath(3, 2, 5)));
}

// The first three tiles of the view are never answered and end by the
// low-speed bound; the fourth waits for a free transfer as long as that
// bound, and arrives once its own transfer has started.
TEST_F(TileDownloadTest, aTileWaitsForAFreeTransferAndItsBoundsCountFromItsStart)
{
    maxTileTransfers = 3;
    tileLowSpeedSeconds = 2;
    for (const ColouredTile &tile : equatorTiles)
        serveTile(3, tile.x, tile.y, tile.colour);
    for (int i = 0; i < 3; ++i)
        server.answerBadly(tileUrl(3, equatorTiles[i].x, equatorTiles[i].y).substr(server.baseUrl().size() - 1),
                           BadAnswer::silence);
    const ColouredTile &last = equatorTiles[3];
    OutputCapture output;
    TileView view(3, 400, 400, 1000);
    runUntilCollected();
    output.stop();
    ASSERT_FALSE(downloadsInFlight());
    EXPECT_GE(3, server.mostConnectionsAtOnce());
    // Its request is sent once the first of the others has ended.
    size_t firstEnded = std::string::npos;
    for (int i = 0; i < 3; ++i) {
        size_t ended = output.out().find("curl ERROR: Timeout was reached (" +
                                         tileUrl(3, equatorTiles[i].x, equatorTiles[i].y) + ")\n");
        EXPECT_NE(std::string::npos, ended) << output.out();
        firstEnded = std::min(firstEnded, ended);
    }
    EXPECT_LT(firstEnded, output.out().find(tileUrl(3, last.x, last.y) + "\n")) << output.out();
    EXPECT_EQ(3u, occurrences(output.out(), "ERROR"));
    EXPECT_TRUE(view.level().findTile(last.x, last.y)->hasTexture());
    view.make_current();
    EXPECT_EQ(last.pixel, pixelAt(view, last.longitude, last.latitude));
}

namespace {

// A tmpfs of 150 KiB, room for four tiles' DDS files, mounted on a folder of
// its own while the object lives; only root may mount it.
class SmallDisk {
public:
    SmallDisk() : mounted(runProgram({"mount", "-t", "tmpfs", "-o", "size=150k", "tmpfs", folder.path()}) == 0) {}
    ~SmallDisk()
    {
        if (mounted)
            runProgram({"umount", folder.path()});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    TempFolder folder;
    const bool mounted;
};

std::vector<std::string> filesEndingIn(const std::string &folder, const std::string &extension)
{
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == extension)
            found.push_back(entry.path());
    return found;
}

}

// The cache fills up while tiles arrive and convert: every tile is then
// either shown from a whole DDS file or blank with one line that names it,
// whether its PNG or its DDS file found the disk full.
TEST_F(TileDownloadTest, aFullDiskLeavesNoEmptyOrHalfWrittenDdsFileAndOneLinePerFailedTile)
{
    SmallDisk disk;
    if (!disk.mounted)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (mounting needs root)";
    mapCacheDir = disk.folder.path() + "/";
    const int zoom = 4, side = 600;
    const double radius = 2000;
    std::vector<TilePosition> inView = MapTileLevel(zoom).visibleTiles(side, side, radius, 0, 0);
    ASSERT_LT(8u, inView.size());
    writeSolidPng(tools / "red.png", 256, "red");
    for (const TilePosition &tile : inView)
        std::filesystem::copy_file(tools / "red.png", servedTilePath(served.path(), zoom, tile.x, tile.y));
    OutputCapture output;
    {
        TileView view(zoom, side, side, radius);
        runUntilCollected();
        output.stop();
        ASSERT_FALSE(downloadsInFlight());
        int shown = 0, failed = 0;
        for (const TilePosition &position : inView) {
            MapTile *tile = view.level().findTile(position.x, position.y);
            std::string url = " (" + tileUrl(zoom, position.x, position.y) + ")\n";
            EXPECT_EQ(tile->hasTexture() ? 0u : 1u, occurrences(output.out(), url)) << url << output.out();
            EXPECT_EQ(tile->hasTexture(), fileExists(ddsPath(zoom, position.x, position.y))) << url;
            (tile->hasTexture() ? shown : failed) += 1;
        }
        EXPECT_LT(0, shown);
        EXPECT_LT(0, failed) << "the disk never filled";
    }
    for (const std::string &dds : filesEndingIn(disk.folder.path(), ".dds"))
        EXPECT_NE(nullptr, loadDDS(dds.c_str())) << dds << " of " << std::filesystem::file_size(dds) << " bytes";
    EXPECT_EQ(std::vector<std::string>{}, filesEndingIn(disk.folder.path(), ".png"));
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
    pollUntilCollected();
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
