#include "driver/http/HttpServer.h"

#include "common/DriverProtocol.h"
#include "driver/DriverLog.h"
#include "driver/http/RequestRules.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <exception>

namespace ravelt::driver {
namespace {

constexpr std::chrono::milliseconds kBindSettleTime{200};
// An abandoned listening thread needs only its shutdown to end.
constexpr std::chrono::milliseconds kAbandonWaitLimit{100};

// A path without a route: 404 for the methods a route could carry, 400 for
// the rest, as this server has always answered them.
constexpr std::string_view kRoutedMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"};

HttpReply reply(int status, std::string_view body, const char* contentType = protocol::kJsonContentType) {
    return {status, std::string(body), contentType};
}

bool isRoutedMethod(std::string_view method) {
    return std::find(std::begin(kRoutedMethods), std::end(kRoutedMethods), method) != std::end(kRoutedMethods);
}

}  // namespace

HttpServer::HttpServer(TapQueue* tapQueue, std::int32_t firstPort, std::string bindHost, common::IClock& attemptClock)
    : queue(tapQueue), port(firstPort), host(std::move(bindHost)), clock(attemptClock) {
    driverLog("HttpServer created (host: %s, port: %d)\n", host.c_str(), port);
}

HttpServer::~HttpServer() {
    stop();
    server.reset();
}

bool HttpServer::start() {
    if (running.load()) {
        driverLog("HttpServer already running\n");
        return true;
    }
    driverLog("Starting HttpServer...\n");
    if (!createLibraryServer()) {
        driverLog("Failed to create HTTP server\n");
        return false;
    }
    const std::int32_t base = port;
    for (std::int32_t candidate = base; candidate <= base + protocol::kPortSpan; ++candidate) {
        driverLog("Trying to bind to port %d...\n", candidate);
        port = candidate;
        {
            std::lock_guard lock(attemptMutex);
            attemptEnded = false;
        }
        thread = std::thread(&HttpServer::serverThread, this);
        if (awaitAttempt()) {
            driverLog("Successfully bound to port %d\n", port);
            driverLog("HttpServer started successfully on port %d\n", port);
            return true;
        }
        thread.join();
        if (!createLibraryServer()) {
            driverLog("Failed to recreate HTTP server\n");
            return false;
        }
    }
    driverLog("HttpServer failed to start - no available ports in range %d-%d\n", base, base + protocol::kPortSpan);
    return false;
}

void HttpServer::stop() {
    if (running.load()) {
        driverLog("Stopping HttpServer...\n");
        running.store(false);
        server->shutdown();
        thread.join();
        server.reset();
        driverLog("HttpServer stopped\n");
    } else if (thread.joinable()) {
        thread.join();
    }
}

void HttpServer::abandon() {
    if (!running.load()) {
        return;
    }
    driverLog("Stopping HttpServer...\n");
    running.store(false);
    server->shutdown();
#ifndef _WIN32
    // On Windows the loader has ended every other thread before the library
    // unloads at the process's end; elsewhere it still runs. It gets a moment
    // to end and is joined, so the rest of the exit never races a thread of
    // this library still on its way out; one that does not end is let go.
    bool ended = false;
    {
        std::unique_lock lock(attemptMutex);
        ended = attemptChanged.wait_for(lock, kAbandonWaitLimit, [this] { return attemptEnded; });
    }
    if (ended) {
        thread.join();
    } else {
        thread.detach();
    }
#endif
    driverLog("HttpServer stopped\n");
}

bool HttpServer::createLibraryServer() {
    server.reset();
    IRequestHandler& handler = *this;
    try {
        server = std::make_unique<ConnectionServer>(handler, ConnectionLimits{.bodyBytes = protocol::kMaxBodyBytes});
    } catch (const std::exception&) {
        return false;
    }
    setupRoutes();
    return true;
}

void HttpServer::setupRoutes() {
    routes = {{"POST", protocol::kButtonPath, &HttpServer::handleButton},
              {"GET", protocol::kHealthPath, &HttpServer::handleHealth},
              {"GET", protocol::kPortPath, &HttpServer::handlePort},
              {"GET", protocol::kStatusPath, &HttpServer::handleStatus}};
}

void HttpServer::serverThread() {
    try {
        driverLog("HttpServer thread starting on %s:%d\n", host.c_str(), port);
        if (!server->bind(host, port)) {
            driverLog("HttpServer failed to bind to %s:%d (port may be in use)\n", host.c_str(), port);
        } else {
            signalAttempt(false);
            if (server->serve()) {
                driverLog("HttpServer thread exiting\n");
            } else {
                driverLog("HttpServer listen failed on %s:%d\n", host.c_str(), port);
            }
        }
    } catch (const std::exception& error) {
        driverLog("HttpServer thread failed: %s\n", error.what());
    } catch (...) {
        driverLog("HttpServer thread failed: unknown exception\n");
    }
    signalAttempt(true);
}

// Changes what start() waits for under the lock, so no wake-up is lost.
void HttpServer::signalAttempt(bool ended) {
    {
        std::lock_guard lock(attemptMutex);
        if (ended) {
            running.store(false);
            attemptEnded = true;
        } else {
            running.store(true);
        }
    }
    attemptChanged.notify_all();
}

bool HttpServer::awaitAttempt() {
    clock.sleepFor(kBindSettleTime);
    std::unique_lock lock(attemptMutex);
    attemptChanged.wait(lock, [this] { return running.load() || attemptEnded; });
    return running.load();
}

std::optional<HttpReply> HttpServer::screen(const HttpRequest& head) { return markRunning(head); }

HttpReply HttpServer::handle(const HttpRequest& request) {
    // A HEAD request is answered as its GET, without the body.
    const std::string_view method = request.method == "HEAD" ? std::string_view("GET") : request.method;
    for (const Route& route : routes) {
        if (route.method == method && route.path == request.path) {
            return (this->*route.handler)(request);
        }
    }
    return {isRoutedMethod(request.method) ? 404 : 400, "", ""};
}

std::optional<HttpReply> HttpServer::markRunning(const HttpRequest& request) {
    running.store(true);
    if (isBodyMethod(request.method) && (request.has("Transfer-Encoding") || !request.has("Content-Length"))) {
        // The body cap holds only for a declared length.
        return reply(411, protocol::kLengthRequiredReply);
    }
    // A foreign request with a body is refused by its route, after its body
    // has been read, as every other request with a body is answered.
    if (!isBodyMethod(request.method) && isForeignRequest(request)) {
        return reply(403, protocol::kForbiddenReply);
    }
    return std::nullopt;
}

bool HttpServer::isForeignRequest(const HttpRequest& request) const {
    return request.has("Origin") || request.has("Sec-Fetch-Site") || request.count("Host") != 1 ||
           !isLoopbackHost(request.value("Host"), port);
}

HttpReply HttpServer::handleButton(const HttpRequest& request) {
    if (isForeignRequest(request)) {
        return reply(403, protocol::kForbiddenReply);
    }
    if (!isJsonMediaType(request.value("Content-Type"))) {
        return reply(415, protocol::kNotJsonReply);
    }
    try {
        const nlohmann::json body = nlohmann::json::parse(request.body);
        if (!body.is_object() || !body.contains("kind")) {
            return reply(400, protocol::kMissingKindReply);
        }
        if (body.at("kind").get<std::string>() != protocol::kTapKind) {
            return reply(400, protocol::kWrongKindReply);
        }
        queue->push();
        return reply(200, protocol::kButtonReply);
    } catch (const nlohmann::json::exception&) {
        return reply(400, protocol::kMalformedBodyReply);
    }
}

HttpReply HttpServer::handleHealth(const HttpRequest&) { return reply(200, protocol::kHealthReply); }

HttpReply HttpServer::handlePort(const HttpRequest&) {
    return reply(200, std::to_string(port), protocol::kTextContentType);
}

HttpReply HttpServer::handleStatus(const HttpRequest&) { return reply(200, protocol::kStatusReply); }

}  // namespace ravelt::driver
