#pragma once
// A local program that is not the driver: an HTTP server on 127.0.0.1 whose
// answers to GET /health and POST /button the test chooses.

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace ravelt::tests {

struct ScriptedAnswers {
    int healthStatus = 200;
    std::string healthBody = R"({"status":"healthy"})";
    int buttonStatus = 200;
};

class ScriptedHttpServer {
public:
    ScriptedHttpServer(int port, ScriptedAnswers scripted) : answers(std::move(scripted)) {
        server.Get("/health", [this](const httplib::Request&, httplib::Response& response) {
            ++healthRequests;
            response.status = answers.healthStatus;
            response.set_content(answers.healthBody, "application/json");
        });
        server.Post("/button", [this](const httplib::Request&, httplib::Response& response) {
            response.status = answers.buttonStatus;
            response.set_content(R"({"error":"scripted"})", "application/json");
        });
        bound = server.bind_to_port("127.0.0.1", port);
        if (bound) {
            thread = std::thread([this] { server.listen_after_bind(); });
            // A stop before the accept loop runs would be missed.
            while (!server.is_running()) std::this_thread::yield();
        }
    }
    ~ScriptedHttpServer() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    bool isListening() const { return bound; }
    int healthRequestCount() const { return healthRequests.load(); }

private:
    const ScriptedAnswers answers;
    httplib::Server server;
    bool bound = false;
    std::atomic<int> healthRequests{0};
    std::thread thread;
};

}  // namespace ravelt::tests
