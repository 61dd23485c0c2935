#pragma once
// The driver server's connections: one event-driven I/O thread accepts every
// connection at once and gives each one request, within one deadline from its
// accept and within fixed caps on what it may send, so that no pattern of
// other local clients can keep our own tap waiting or the server from stopping.

#include "driver/http/HttpRequest.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ravelt::driver {

struct ConnectionLimits {
    // From the accept, whatever the client sends meanwhile; not renewed by bytes.
    std::chrono::milliseconds lifetime{1000};
    // The request line and every header together.
    std::size_t headerBytes = 8 * 1024;
    std::size_t bodyBytes = 4096;
    // A new connection beyond this closes the oldest open one. Large enough
    // that a burst of silent connections leaves a fresh one time to send its
    // request before it becomes the oldest.
    std::size_t openConnections = 1024;
};

class IRequestHandler {
public:
    virtual ~IRequestHandler() = default;
    // Sees a request once its headers are in (its body is empty): an answer
    // refuses it before its body is read.
    virtual std::optional<HttpReply> screen(const HttpRequest& head) = 0;
    // Answers a request the screen let through, with its body.
    virtual HttpReply handle(const HttpRequest& request) = 0;
};

class ConnectionServer {
public:
    // The handler outlives the server and runs on the thread that calls serve().
    ConnectionServer(IRequestHandler& handler, ConnectionLimits limits);
    ~ConnectionServer();
    ConnectionServer(const ConnectionServer&) = delete;
    ConnectionServer& operator=(const ConnectionServer&) = delete;

    // Binds host:port exclusively and listens; false when the address is
    // taken or invalid.
    bool bind(const std::string& host, std::int32_t port);
    // Serves the bound socket until shutdown(); false when there is none.
    bool serve();
    // From any thread, also before serve() has begun: closes the listening
    // socket and every connection, after which serve() returns at once.
    void shutdown();

private:
    class Impl;
    friend class Connection;
    std::unique_ptr<Impl> impl;
};

}  // namespace ravelt::driver
