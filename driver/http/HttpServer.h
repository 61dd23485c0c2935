#pragma once
// The driver's loopback HTTP server: binds the first free port of eleven from
// a base port, listens on a thread of its own and turns every valid
// POST /button into one entry of the tap queue.

#include "common/Clock.h"
#include "driver/TapQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace ravelt::driver {

class HttpServer {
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
    // Stops listening and waits for the listening thread and every worker.
    void stop();
    // Closes the listening socket without waiting for any thread: all that may
    // happen while the library is being unloaded. The threads still use this
    // object, so its owner must leave it alive until the process ends.
    void abandon();

    // The bound port after a successful start; the last one tried after a failed one.
    std::int32_t getPort() const { return port; }
    bool isRunning() const { return running.load(); }

private:
    bool createLibraryServer();
    void setupRoutes();
    void serverThread();
    void signalAttempt(bool ended);
    bool awaitAttempt();
    // Stops the library's listen loop once it has begun, or at giveUpAt.
    void stopListening(std::chrono::steady_clock::time_point giveUpAt);

    // The pre-routing step: sets `running` and answers the requests that must
    // not reach a route; true when it has answered.
    bool markRunning(const httplib::Request& request, httplib::Response& response);
    bool isForeignRequest(const httplib::Request& request) const;
    void handleButton(const httplib::Request& request, httplib::Response& response);
    void handleHealth(const httplib::Request& request, httplib::Response& response);
    void handlePort(const httplib::Request& request, httplib::Response& response);
    void handleStatus(const httplib::Request& request, httplib::Response& response);

    TapQueue* queue;
    std::int32_t port;
    std::string host;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::atomic<bool> running{false};

    common::IClock& clock;
    std::mutex attemptMutex;
    std::condition_variable attemptChanged;
    bool attemptEnded = false;
};

}  // namespace ravelt::driver
