#include "TileServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "TestFiles.h"

namespace {

const int pollMilliseconds = 10;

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

// The path of "GET /path HTTP/1.1", once the whole request head has come.
std::string requestPath(int connection)
{
    timeval timeout{2, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        head.append(buffer, static_cast<size_t>(got));
    }
    size_t start = head.find(' ');
    size_t end = head.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos)
        return "";
    return head.substr(start + 1, end - start - 1);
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
    stopping = true;
    thread.join();
    for (const Waiting &request : waiting)
        close(request.connection);
    close(listener);
}

std::string TileServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(listeningPort) + "/";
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
            if (connection >= 0)
                take(connection);
        }
        answerReleased();
    }
}

void TileServer::take(int connection)
{
    std::string path = requestPath(connection);
    std::unique_lock<std::mutex> guard(lock);
    requested.push_back(path);
    if (heldPaths.count(path) != 0) {
        waiting.push_back({connection, path});
        return;
    }
    guard.unlock();
    answer(connection, path);
}

void TileServer::answerReleased()
{
    std::vector<Waiting> released;
    {
        std::lock_guard<std::mutex> guard(lock);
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
    std::string file = folder + path;
    bool found = path.find("..") == std::string::npos && fileExists(file);
    std::string body = found ? fileContent(file) : "<html><body>404 Not Found</body></html>\n";
    std::string head = std::string(found ? "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                         : "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n") +
                       "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    sendAll(connection, head + body);
    close(connection);
    std::lock_guard<std::mutex> guard(lock);
    done.push_back(path);
}

std::string servedTilePath(const std::string &folder, int zoom, int x, int y)
{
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
