#ifndef TOLVEX_TILE_SERVER_H
#define TOLVEX_TILE_SERVER_H

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1, on a thread of the test, that serves the files
// of a folder: GET /cycle/3/4/2.png answers the file folder/cycle/3/4/2.png,
// or 404 when there is none. One request per connection, closed after the
// answer. Stopped and its port closed when the object goes.
class TileServer {
public:
    // port 0: a free port that the system picks.
    explicit TileServer(const std::string &folder, int port = 0);
    ~TileServer();
    TileServer(const TileServer &) = delete;
    TileServer &operator=(const TileServer &) = delete;

    int port() const { return listeningPort; }
    // "http://127.0.0.1:PORT/", the tile server base address for the map.
    std::string baseUrl() const;

    // Requests for this path ("/cycle/3/4/2.png") wait for their answer
    // until it is released.
    void holdBack(const std::string &path);
    void release(const std::string &path);

    // The paths asked for so far, in the order the requests came, and those
    // answered.
    std::vector<std::string> requests() const;
    std::vector<std::string> answered() const;

private:
    struct Waiting {
        int connection;
        std::string path;
    };

    void serve();
    void take(int connection);
    void answer(int connection, const std::string &path);
    void answerReleased();

    std::string folder;
    int listener = -1;
    int listeningPort = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex lock;
    std::set<std::string> heldPaths;
    std::vector<Waiting> waiting;
    std::vector<std::string> requested, done;
    std::thread thread;
};

// Where a tile's image lies on the server: "cycle/ZOOM/X/Y.png" under its
// folder, whose folders it makes.
std::string servedTilePath(const std::string &folder, int zoom, int x, int y);

// A free port on 127.0.0.1 where nothing listens.
int closedPort();

#endif
