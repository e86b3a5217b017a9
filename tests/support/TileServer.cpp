/*
 * A loopback HTTP server for tests that serves tiles from a folder and can hold back, replace or
 * spoil answers. The serve thread polls the listener every 10 ms, counts each accepted connection
 * as open, starts a take thread for it, and then answers any held requests that were released.
 * take reads the request path and routes it: a bad answer loops on its own thread, a held path
 * joins waiting, a client already gone is dropped, and anything else is answered from a canned
 * response or from the folder. One mutex guards all shared lists and maps, and the destructor sets
 * stopping, joins every thread and closes the requests still waiting.
 */
#include "TileServer.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <optional>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "TestFiles.h"

namespace {

// Every poll waits at most this long, so each loop notices stopping within about 10 ms.
const int pollMilliseconds = 10;
const size_t badBodyChunk = 64 * 1024;
// Far more than any tile; a client that takes it all gets the connection closed.
const long long endlessBodyBytes = 64LL * 1024 * 1024;

// The bytes a second of a body that comes slowly, 0 for the other answers.
long slowBodyRate(TileServer::BadAnswer how)
{
    switch (how) {
    case TileServer::BadAnswer::dripping: return 1;
    case TileServer::BadAnswer::trickling: return 200;
    default: return 0;
    }
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

int boundSocket(int port)
{
    int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(socketFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = loopback(port);
    if (socketFd < 0 || bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (socketFd >= 0)
            close(socketFd);
        throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port));
    }
    return socketFd;
}

int portOf(int socketFd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socketFd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

// The path of "GET /path HTTP/1.1", once the whole request head has come;
// empty when the client hangs up or the server stops first. A map sends its
// requests in its redraws, which may come seconds after the connection when
// it converts many tiles in one: the server waits as long as the client is there.
std::string requestPath(int connection, const std::atomic<bool> &stopping)
{
    std::string head;
    char buffer[1024];
    // Reading ends once the blank line closing the head has come, when the client closes or fails,
    // or when the server stops; a poll timeout only loops again.
    while (head.find("\r\n\r\n") == std::string::npos && !stopping) {
        pollfd watched{connection, POLLIN, 0};
        if (poll(&watched, 1, pollMilliseconds) <= 0)
            continue;
        ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        head.append(buffer, static_cast<size_t>(got));
    }
    // The path lies between the first and second spaces: for "GET /cycle/3/4/2.png HTTP/1.1",
    // start is 3 and end is 20, which gives the 16 characters "/cycle/3/4/2.png".
    size_t start = head.find(' ');
    size_t end = head.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos)
        return "";
    return head.substr(start + 1, end - start - 1);
}

std::string loopbackUrl(int port)
{
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

// Whether the client has closed its side, even with bytes of it still unread.
bool clientHungUp(int connection)
{
    // POLLRDHUP reports a closed peer even while unread bytes are still pending; the zero timeout
    // makes this a check that never waits.
    pollfd watched{connection, POLLRDHUP, 0};
    return poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// False once the client has hung up: the connection reads as ended or failed.
bool clientStillThere(int connection)
{
    char byte;
    // Reads and discards one byte without waiting: 0 means the client closed, an error other than
    // would-block means the connection failed, and data or would-block mean it is still there.
    ssize_t got = recv(connection, &byte, 1, MSG_DONTWAIT);
    return got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

void sendAll(int connection, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t wrote = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            return;
        sent += static_cast<size_t>(wrote);
    }
}

}

TileServer::TileServer(const std::string &folder, int port) : folder(folder)
{
    listener = boundSocket(port);
    listeningPort = portOf(listener);
    listen(listener, 64);
    thread = std::thread([this] { serve(); });
}

TileServer::~TileServer()
{
    // Every loop that runs on these threads polls stopping within 10 ms, so the joins below end;
    // held requests are never answered here, only closed.
    stopping = true;
    thread.join();
    for (std::thread &connection : connections)
        connection.join();
    for (const Waiting &request : waiting)
        close(request.connection);
    close(listener);
}

std::string TileServer::baseUrl() const
{
    return loopbackUrl(listeningPort);
}

void TileServer::holdBack(const std::string &path)
{
    std::lock_guard<std::mutex> guard(lock);
    heldPaths.insert(path);
}

void TileServer::release(const std::string &path)
{
    std::lock_guard<std::mutex> guard(lock);
    heldPaths.erase(path);
}

std::vector<std::string> TileServer::requests() const
{
    std::lock_guard<std::mutex> guard(lock);
    return requested;
}

std::vector<std::string> TileServer::answered() const
{
    std::lock_guard<std::mutex> guard(lock);
    return done;
}

void TileServer::serve()
{
    while (!stopping) {
        pollfd listening{listener, POLLIN, 0};
        if (poll(&listening, 1, pollMilliseconds) > 0) {
            int connection = accept(listener, nullptr, nullptr);
            if (connection >= 0) {
                std::lock_guard<std::mutex> guard(lock);
                // The new thread's first locked step waits for this guard, so its connection is
                // counted before it can be answered or dropped.
                count(connection);
                connections.emplace_back([this, connection] { take(connection); });
            }
        }
        // This runs on every pass, even when no connection came, so a release or the hang-up of a
        // held request is seen within one poll interval.
        answerReleased();
    }
}

// A client closes a connection before it opens the next: by the time the
// next is taken, the system has seen the close.
void TileServer::count(int connection)
{
    // A connection leaves openConnections when its answer begins or when it is dropped; a client
    // that hung up while its request was still being read is removed only here.
    for (auto open = openConnections.begin(); open != openConnections.end();)
        open = clientHungUp(*open) ? openConnections.erase(open) : std::next(open);
    openConnections.insert(connection);
    mostOpen = std::max(mostOpen, openConnections.size());
}

int TileServer::mostConnectionsAtOnce() const
{
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(mostOpen);
}

void TileServer::answerWith(const std::string &path, const std::string &response)
{
    std::lock_guard<std::mutex> guard(lock);
    cannedAnswers[path] = response;
}

void TileServer::answering(int connection)
{
    std::lock_guard<std::mutex> guard(lock);
    openConnections.erase(connection);
}

void TileServer::answerBadly(const std::string &path, BadAnswer how)
{
    std::lock_guard<std::mutex> guard(lock);
    badPaths[path] = how;
}

std::vector<std::string> TileServer::hungUp() const
{
    std::lock_guard<std::mutex> guard(lock);
    return hungUpPaths;
}

long long TileServer::badBodyBytes(const std::string &path) const
{
    std::lock_guard<std::mutex> guard(lock);
    auto found = badBytes.find(path);
    return found == badBytes.end() ? 0 : found->second;
}

void TileServer::take(int connection)
{
    // The path is read without the lock because this may wait as long as the client keeps the
    // connection; an empty path from a client that left is still recorded and routed like any
    // other.
    std::string path = requestPath(connection, stopping);
    std::unique_lock<std::mutex> guard(lock);
    requested.push_back(path);
    auto bad = badPaths.find(path);
    // A bad answer comes before a hold and skips the early hang-up check; the lock is released
    // because the bad answer runs until the client or the server goes.
    if (bad != badPaths.end()) {
        BadAnswer how = bad->second;
        guard.unlock();
        keepAnsweringBadly(connection, path, how);
        return;
    }
    if (heldPaths.count(path) != 0) {
        // The connection stays open in waiting until answerReleased answers it after the release,
        // or closes it once its client hangs up.
        waiting.push_back({connection, path});
        return;
    }
    // On a busy machine the request may be read only once its client has
    // given it up.
    if (clientHungUp(connection)) {
        dropHungUp(connection, path);
        return;
    }
    guard.unlock();
    answer(connection, path);
}

void TileServer::dropHungUp(int connection, const std::string &path)
{
    close(connection);
    openConnections.erase(connection);
    hungUpPaths.push_back(path);
}

void TileServer::dropHungUpWaiting()
{
    auto there = std::stable_partition(waiting.begin(), waiting.end(),
                                       [](const Waiting &request) { return !clientHungUp(request.connection); });
    for (auto gone = there; gone != waiting.end(); ++gone)
        dropHungUp(gone->connection, gone->path);
    waiting.erase(there, waiting.end());
}

void TileServer::answerReleased()
{
    std::vector<Waiting> released;
    {
        std::lock_guard<std::mutex> guard(lock);
        dropHungUpWaiting();
        // Still-held requests go to the front and released ones to the back, both in arrival
        // order; the released ones are answered after the lock is dropped, since sending may
        // block.
        auto held = std::stable_partition(waiting.begin(), waiting.end(), [this](const Waiting &request) {
            return heldPaths.count(request.path) != 0;
        });
        released.assign(held, waiting.end());
        waiting.erase(held, waiting.end());
    }
    for (const Waiting &request : released)
        answer(request.connection, request.path);
}

void TileServer::answer(int connection, const std::string &path)
{
    answering(connection);
    std::optional<std::string> canned;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = cannedAnswers.find(path);
        if (found != cannedAnswers.end())
            canned = found->second;
    }
    // A canned answer wins over the folder's file, and an empty canned string sends nothing before
    // the close.
    sendAll(connection, canned ? *canned : fileAnswer(path));
    close(connection);
    std::lock_guard<std::mutex> guard(lock);
    // A path counts as answered only after the send and the close, even when sendAll gave up
    // early.
    done.push_back(path);
}

std::string TileServer::fileAnswer(const std::string &path) const
{
    std::string file = folder + path;
    // A path containing ".." gets a 404 and its file is never read; for "/cycle/3/4/2.png" the
    // file is folder followed by that path.
    bool found = path.find("..") == std::string::npos && fileExists(file);
    std::string body = found ? fileContent(file) : "<html><body>404 Not Found</body></html>\n";
    return std::string(found ? "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                             : "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n") +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void TileServer::keepAnsweringBadly(int connection, const std::string &path, BadAnswer how)
{
    answering(connection);
    // The huge body announces 209715200 bytes (200 MB) but stops at endlessBodyBytes like the
    // endless one; silence sends no head at all.
    if (how == BadAnswer::announcedHugeBody)
        sendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 209715200\r\n\r\n");
    else if (how != BadAnswer::silence)
        sendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
    bool streaming = how == BadAnswer::endlessBody || how == BadAnswer::announcedHugeBody;
    // A slow body keeps its rate by the clock, even when the server is held back.
    long rate = slowBodyRate(how);
    auto start = std::chrono::steady_clock::now();
    long long due = 0;
    bool there = true;
    while (there && !stopping) {
        pollfd watched{connection, static_cast<short>(POLLIN | (streaming ? POLLOUT : 0)), 0};
        poll(&watched, 1, pollMilliseconds);
        if (watched.revents & (POLLIN | POLLERR | POLLHUP))
            there = clientStillThere(connection);
        // badBodyBytes adds up over all connections for the path, so a later connection stops as
        // soon as the total reaches 64 MB.
        if (there && streaming && (watched.revents & POLLOUT)) {
            if (badBodyBytes(path) >= endlessBodyBytes)
                break;
            there = sendBadBody(connection, path, badBodyChunk);
        }
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // The bytes owed are the elapsed seconds times the rate, minus those already sent:
        // trickling at 200 bytes a second owes 100 after 0.5 s, and after a two-second pause the
        // 400-byte backlog goes out at once.
        long long bytes = static_cast<long long>(elapsed.count() * static_cast<double>(rate)) - due;
        if (there && bytes > 0) {
            there = sendBadBody(connection, path, static_cast<size_t>(bytes));
            due += bytes;
        }
    }
    close(connection);
    if (!there) {
        std::lock_guard<std::mutex> guard(lock);
        hungUpPaths.push_back(path);
    }
}

// False once the client has hung up.
bool TileServer::sendBadBody(int connection, const std::string &path, size_t bytes)
{
    std::string body(bytes, 'x');
    // The send does not wait, so a full send buffer counts as the client still being there and
    // sends nothing this round; a short send adds only the bytes that went out.
    ssize_t sent = send(connection, body.data(), body.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    std::lock_guard<std::mutex> guard(lock);
    badBytes[path] += sent;
    return true;
}

UnconnectableServer::UnconnectableServer()
{
    listener = boundSocket(0);
    listen(listener, 0);
    // A queue of length 0 holds one connection that was never taken: this one.
    queued = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(portOf(listener));
    connect(queued, reinterpret_cast<sockaddr *>(&address), sizeof address);
}

UnconnectableServer::~UnconnectableServer()
{
    close(queued);
    close(listener);
}

std::string UnconnectableServer::baseUrl() const
{
    return loopbackUrl(portOf(listener));
}

std::string servedTilePath(const std::string &folder, int zoom, int x, int y)
{
    // For folder "f", zoom 3, x 4 and y 2, this makes f/cycle/3/4 and returns f/cycle/3/4/2.png,
    // the file that a GET of /cycle/3/4/2.png serves.
    std::string column = folder + "/cycle/" + std::to_string(zoom) + "/" + std::to_string(x);
    makeFolder(column);
    return column + "/" + std::to_string(y) + ".png";
}

int closedPort()
{
    int socketFd = boundSocket(0);
    int port = portOf(socketFd);
    close(socketFd);
    return port;
}
