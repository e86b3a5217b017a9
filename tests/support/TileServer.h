#ifndef TOLVEX_TILE_SERVER_H
#define TOLVEX_TILE_SERVER_H

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1, on threads of the test, that serves the files
// of a folder: GET /cycle/3/4/2.png answers the file folder/cycle/3/4/2.png,
// or 404 when there is none. Every connection is taken at once and served on
// a thread of its own; one request per connection, closed after the answer.
// Stopped and its port closed when the object goes.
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
    // until it is released; one whose client hangs up meanwhile is dropped
    // unanswered, as a hang-up.
    void holdBack(const std::string &path);
    void release(const std::string &path);

    // The paths asked for so far, in the order the requests came, and those
    // answered.
    std::vector<std::string> requests() const;
    std::vector<std::string> answered() const;
    // The most connections open at once so far, each counted from its
    // taking until its answer begins or its client hangs up.
    int mostConnectionsAtOnce() const;

    // Requests for this path are answered with these bytes, head and body
    // (none at all for ""), and the connection is closed.
    void answerWith(const std::string &path, const std::string &response);

    // What a server may do instead of sending a tile.
    enum class BadAnswer {
        endlessBody,        // a 200 answer without a length whose body goes on
                            // as fast as it is taken (for 64 MB, then closed)
        announcedHugeBody,  // the same, announcing a body of 200 MB
        silence,            // the request is taken and never answered
        dripping,           // a 200 answer whose body comes one byte a second
        trickling,          // the same at 200 bytes a second
    };
    // Requests for this path are answered so until the client hangs up or
    // the server goes.
    void answerBadly(const std::string &path, BadAnswer how);
    // The paths of the requests whose client hung up before their answer
    // was done (bad answers, held requests, requests read late), in that
    // order, and the bytes of body sent in bad answers to this path.
    std::vector<std::string> hungUp() const;
    long long badBodyBytes(const std::string &path) const;

private:
    struct Waiting {
        int connection;
        std::string path;
    };

    void serve();
    // Counts the connection as open, once those whose clients have hung up
    // no longer count. Under the lock.
    void count(int connection);
    void take(int connection);
    // The connection no longer counts as open: its answer begins.
    void answering(int connection);
    // Closes the connection of a request whose client has hung up, noting
    // it as a hang-up; and so for every held request. Under the lock.
    void dropHungUp(int connection, const std::string &path);
    void dropHungUpWaiting();
    void answer(int connection, const std::string &path);
    void answerReleased();
    // The file's answer: the file with 200, or 404.
    std::string fileAnswer(const std::string &path) const;
    void keepAnsweringBadly(int connection, const std::string &path, BadAnswer how);
    bool sendBadBody(int connection, const std::string &path, size_t bytes);

    std::string folder;
    int listener = -1;
    int listeningPort = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex lock;
    std::set<std::string> heldPaths;
    std::vector<Waiting> waiting;
    std::vector<std::string> requested, done;
    std::map<std::string, BadAnswer> badPaths;
    std::map<std::string, std::string> cannedAnswers;
    std::set<int> openConnections;
    size_t mostOpen = 0;
    std::vector<std::thread> connections;
    std::map<std::string, long long> badBytes;
    std::vector<std::string> hungUpPaths;
    std::thread thread;
};

// A port on 127.0.0.1 where no connection is ever made: its listener takes
// nothing and its queue is already full, so that a connect waits until it
// gives up. Closed when the object goes.
class UnconnectableServer {
public:
    UnconnectableServer();
    ~UnconnectableServer();
    UnconnectableServer(const UnconnectableServer &) = delete;
    UnconnectableServer &operator=(const UnconnectableServer &) = delete;

    std::string baseUrl() const;

private:
    int listener = -1;
    int queued = -1;
};

// Where a tile's image lies on the server: "cycle/ZOOM/X/Y.png" under its
// folder, whose folders it makes.
std::string servedTilePath(const std::string &folder, int zoom, int x, int y);

// A free port on 127.0.0.1 where nothing listens.
int closedPort();

#endif
