#include "driver/http/HttpServer.h"

#include "common/DriverProtocol.h"
#include "driver/DriverLog.h"
#include "driver/http/RequestRules.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <ctime>

namespace ravelt::driver {
namespace {

constexpr std::chrono::milliseconds kBindSettleTime{200};
// Only a stop that comes after the library's listen loop has begun is seen by
// it; a stop in the short gap after the bind is retried at this pace.
constexpr std::chrono::milliseconds kListenStartPoll{1};
// The gap between bind and listen needs nothing the loader lock guards, but a
// thread ended by the process's exit never closes it: wait for it only so long.
constexpr std::chrono::milliseconds kAbandonWaitLimit{100};
// A connection holds one of the library's few workers while it is open, so
// each one carries a single request and is closed after its answer; one that
// falls silent this long, before or inside its request, is closed as well.
constexpr std::size_t kRequestsPerConnection = 1;
constexpr std::time_t kSilenceLimitSeconds = 1;

void reply(httplib::Response& response, int status, std::string_view body,
           const char* contentType = protocol::kJsonContentType) {
    response.status = status;
    response.set_content(std::string(body), contentType);
}

// Bind exclusively, so that no other program can bind the same port beside
// the driver and take its requests.
void setExclusiveBind(socket_t socket) {
    int yes = 1;
#ifdef _WIN32
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof(yes));
#else
    // Plain address reuse lets a restarted driver bind past old connections,
    // but, unlike port reuse, never a second listener beside a live one.
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
#endif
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
        stopListening(std::chrono::steady_clock::time_point::max());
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
    stopListening(std::chrono::steady_clock::now() + kAbandonWaitLimit);
#ifndef _WIN32
    // On Windows the loader has ended every other thread before the library
    // unloads at the process's end; elsewhere they still run, and are let go.
    thread.detach();
#endif
    driverLog("HttpServer stopped\n");
}

bool HttpServer::createLibraryServer() {
    server = std::make_unique<httplib::Server>();
    if (!server->is_valid()) {
        return false;
    }
    server->set_socket_options(setExclusiveBind);
    server->set_payload_max_length(protocol::kMaxBodyBytes);
    server->set_keep_alive_max_count(kRequestsPerConnection);
    // Also the wait for a new connection's first byte.
    server->set_keep_alive_timeout(kSilenceLimitSeconds);
    server->set_read_timeout(kSilenceLimitSeconds, 0);
    setupRoutes();
    return true;
}

void HttpServer::setupRoutes() {
    using httplib::Request;
    using httplib::Response;
    server->Post(protocol::kButtonPath, [this](const Request& request, Response& response) {
        handleButton(request, response);
    });
    server->Get(protocol::kHealthPath, [this](const Request& request, Response& response) {
        handleHealth(request, response);
    });
    server->Get(protocol::kPortPath, [this](const Request& request, Response& response) {
        handlePort(request, response);
    });
    server->Get(protocol::kStatusPath, [this](const Request& request, Response& response) {
        handleStatus(request, response);
    });
}

void HttpServer::serverThread() {
    try {
        driverLog("HttpServer thread starting on %s:%d\n", host.c_str(), port);
        server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            return markRunning(request, response) ? httplib::Server::HandlerResponse::Handled
                                                  : httplib::Server::HandlerResponse::Unhandled;
        });
        if (!server->bind_to_port(host, port)) {
            driverLog("HttpServer failed to bind to %s:%d (port may be in use)\n", host.c_str(), port);
        } else {
            signalAttempt(false);
            if (server->listen_after_bind()) {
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

// Changes what start() and stop() wait for under the lock, so no wake-up is lost.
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

void HttpServer::stopListening(std::chrono::steady_clock::time_point giveUpAt) {
    {
        std::unique_lock lock(attemptMutex);
        while (!attemptEnded && !server->is_running() && std::chrono::steady_clock::now() < giveUpAt) {
            attemptChanged.wait_for(lock, kListenStartPoll);
        }
    }
    server->stop();
}

bool HttpServer::markRunning(const httplib::Request& request, httplib::Response& response) {
    running.store(true);
    if (isBodyMethod(request.method) &&
        (request.has_header("Transfer-Encoding") || !request.has_header("Content-Length"))) {
        // The body cap holds only for a declared length.
        reply(response, 411, protocol::kLengthRequiredReply);
        return true;
    }
    // A body the library has not read yet would be taken for the connection's
    // next request, so a foreign request with a body is refused by its route,
    // after the library has read the body.
    if (!isBodyMethod(request.method) && isForeignRequest(request)) {
        reply(response, 403, protocol::kForbiddenReply);
        return true;
    }
    return false;
}

bool HttpServer::isForeignRequest(const httplib::Request& request) const {
    return request.has_header("Origin") || request.has_header("Sec-Fetch-Site") ||
           request.get_header_value_count("Host") != 1 || !isLoopbackHost(request.get_header_value("Host"), port);
}

void HttpServer::handleButton(const httplib::Request& request, httplib::Response& response) {
    if (isForeignRequest(request)) {
        reply(response, 403, protocol::kForbiddenReply);
        return;
    }
    if (!isJsonMediaType(request.get_header_value("Content-Type"))) {
        reply(response, 415, protocol::kNotJsonReply);
        return;
    }
    try {
        const nlohmann::json body = nlohmann::json::parse(request.body);
        if (!body.is_object() || !body.contains("kind")) {
            reply(response, 400, protocol::kMissingKindReply);
        } else if (body.at("kind").get<std::string>() != protocol::kTapKind) {
            reply(response, 400, protocol::kWrongKindReply);
        } else {
            queue->push();
            reply(response, 200, protocol::kButtonReply);
        }
    } catch (const nlohmann::json::exception&) {
        reply(response, 400, protocol::kMalformedBodyReply);
    }
}

void HttpServer::handleHealth(const httplib::Request&, httplib::Response& response) {
    reply(response, 200, protocol::kHealthReply);
}

void HttpServer::handlePort(const httplib::Request&, httplib::Response& response) {
    reply(response, 200, std::to_string(port), protocol::kTextContentType);
}

void HttpServer::handleStatus(const httplib::Request&, httplib::Response& response) {
    reply(response, 200, protocol::kStatusReply);
}

}  // namespace ravelt::driver
