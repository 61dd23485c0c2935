#pragma once
// The driver's loopback HTTP server: binds the first free port of eleven from
// a base port, listens on a thread of its own and turns every valid
// POST /button into one entry of the tap queue.

#include "common/Clock.h"
#include "driver/TapQueue.h"
#include "driver/http/ConnectionServer.h"
#include "driver/http/HttpRequest.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ravelt::driver {

class HttpServer final : private IRequestHandler {
public:
    // The queue is not owned and must outlive the server. The clock times the
    // pause before each bind attempt is judged.
    HttpServer(TapQueue* queue, std::int32_t port, std::string host,
               common::IClock& clock = common::steadyClock());
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // True when the server listens, on the port getPort() then gives.
    bool start();
    // Stops listening, closes every connection and waits for the listening
    // thread, which serves them all; whatever the clients do, that is quick.
    void stop();
    // Asks the listening thread to close everything, without waiting for it:
    // all that may happen while the library is being unloaded. The thread may
    // still use this object, so its owner must leave it alive until the process ends.
    void abandon();

    // The bound port after a successful start; the last one tried after a failed one.
    std::int32_t getPort() const { return port; }
    bool isRunning() const { return running.load(); }

private:
    using RouteHandler = HttpReply (HttpServer::*)(const HttpRequest&);
    struct Route {
        std::string method;
        std::string path;
        RouteHandler handler;
    };

    bool createLibraryServer();
    void setupRoutes();
    void serverThread();
    void signalAttempt(bool ended);
    bool awaitAttempt();

    std::optional<HttpReply> screen(const HttpRequest& head) override;
    HttpReply handle(const HttpRequest& request) override;
    // The step before routing: sets `running` and answers the requests that
    // must not reach a route.
    std::optional<HttpReply> markRunning(const HttpRequest& request);
    bool isForeignRequest(const HttpRequest& request) const;
    HttpReply handleButton(const HttpRequest& request);
    HttpReply handleHealth(const HttpRequest& request);
    HttpReply handlePort(const HttpRequest& request);
    HttpReply handleStatus(const HttpRequest& request);

    TapQueue* queue;
    std::int32_t port;
    std::string host;
    std::unique_ptr<ConnectionServer> server;
    std::thread thread;
    std::atomic<bool> running{false};
    std::vector<Route> routes;

    common::IClock& clock;
    std::mutex attemptMutex;
    std::condition_variable attemptChanged;
    bool attemptEnded = false;
};

}  // namespace ravelt::driver
