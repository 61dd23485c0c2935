/*
 * Finds the driver's loopback server by scanning a port range for its exact health reply, then
 * sends taps and status checks to the port it found. Each request builds its own client, with a
 * one-second timeout during the scan and two seconds afterwards. The connected flag and the port
 * are atomics read without a lock; only the last error text is guarded by a mutex. A failed tap
 * transport or status check clears connected, so the next tap() or checkStatus() rescans the range
 * first.
 */
#include "steamvr/DriverClient.h"

#include "common/DriverProtocol.h"
#include "common/Log.h"

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ravelt::steamvr {
namespace {

namespace protocol = driver::protocol;
using common::LogLevel;
using common::logConcat;
using common::logMessage;

// Set for both connecting and reading, so one silent port can hold the scan for up to about one
// second of each.
constexpr time_t kScanTimeoutSeconds = 1;
constexpr time_t kRequestTimeoutSeconds = 2;

// A new library client for every request: no connection outlives it.
httplib::Client makeClient(const std::string& host, int port, time_t timeoutSeconds) {
    httplib::Client client(host, port);
    client.set_connection_timeout(timeoutSeconds, 0);
    client.set_read_timeout(timeoutSeconds, 0);
    // The library writes a request's head and body apart; without this the
    // body waits for the server's delayed acknowledgement of the head.
    client.set_tcp_nodelay(true);
    return client;
}

class DriverClient final : public IDriverClient {
public:
    DriverClient(std::string driverHost, int first, int last)
        : host(std::move(driverHost)), firstPort(first), lastPort(last) {}

    ~DriverClient() override { disconnect(); }

    DriverClient(const DriverClient&) = delete;
    DriverClient& operator=(const DriverClient&) = delete;

    bool connect() override {
        if (connected.load()) {
            return true;
        }
        logMessage(LogLevel::Info, "Connecting to Ravelt driver...");
        // A 64-bit counter lets a lastPort of INT_MAX end the loop instead of overflowing; a range
        // with firstPort above lastPort fails without sending any request.
        for (std::int64_t candidate = firstPort; candidate <= lastPort; ++candidate) {
            const int tried = static_cast<int>(candidate);
            logConcat(LogLevel::Debug, "Trying port ", tried, "...");
            if (answersAsDriver(tried)) {
                // The port first, so that whoever sees the connection also sees its port.
                port.store(tried);
                connected.store(true);
                logConcat(LogLevel::Info, "Connected to Ravelt driver on port ", tried);
                return true;
            }
        }
        setLastError("Could not connect to Ravelt driver on any port");
        logMessage(LogLevel::Warn, "Could not connect to Ravelt driver on any port");
        return false;
    }

    void disconnect() override {
        // exchange() lets only one caller log and reset the port, even when several disconnect at
        // once.
        if (connected.exchange(false)) {
            logMessage(LogLevel::Info, "Disconnecting from Ravelt driver");
            port.store(0);
        }
    }

    bool isConnected() const override { return connected.load(); }

    bool tap() override {
        // An unconnected client scans first; the port then read is the one connect() stored.
        if (!connected.load() && !connect()) {
            return tapFailed("Not connected to driver");
        }
        logMessage(LogLevel::Debug, R"(Sending tap (POST /button {"kind":"tap"}))");
        httplib::Client client = makeClient(host, port.load(), kRequestTimeoutSeconds);
        const httplib::Result result =
            client.Post(protocol::kButtonPath, std::string(protocol::kButtonRequest), protocol::kJsonContentType);
        // No result means no answer arrived at all, so the port is treated as lost and connected
        // cleared after the error is recorded.
        if (!result) {
            tapFailed("HTTP request failed");
            connected.store(false);
            return false;
        }
        // A reply such as 403 or 415 shows the driver is still there, so connected stays true.
        if (result->status != 200) {
            return tapFailed("Server returned status " + std::to_string(result->status));
        }
        logMessage(LogLevel::Debug, "DriverClient::tap() successful");
        return true;
    }

    bool checkStatus() override {
        if (!connected.load() && !connect()) {
            return false;
        }
        httplib::Client client = makeClient(host, port.load(), kRequestTimeoutSeconds);
        const httplib::Result result = client.Get(protocol::kStatusPath);
        if (result && result->status == 200) {
            return true;
        }
        // Unlike tap(), any non-200 status here also drops the connection.
        setLastError("Status check failed");
        connected.store(false);
        return false;
    }

    int getPort() const override { return port.load(); }

    std::string getLastError() const override {
        std::lock_guard guard(lastErrorMutex);
        return lastError;
    }

private:
    // Another local program may answer 200 on a port of the range: only the
    // driver's exact health reply counts.
    bool answersAsDriver(int candidate) const {
        // A 200 with any other body moves the scan on to the next port.
        httplib::Client client = makeClient(host, candidate, kScanTimeoutSeconds);
        const httplib::Result result = client.Get(protocol::kHealthPath);
        return result && result->status == 200 && result->body == protocol::kHealthReply;
    }

    bool tapFailed(const std::string& text) {
        setLastError(text);
        logConcat(LogLevel::Error, "DriverClient::tap() failed: ", text);
        return false;
    }

    void setLastError(std::string text) {
        std::lock_guard guard(lastErrorMutex);
        lastError = std::move(text);
    }

    const std::string host;
    const int firstPort;
    const int lastPort;
    // 0 while disconnected.
    std::atomic<int> port{0};
    std::atomic<bool> connected{false};
    std::string lastError;
    mutable std::mutex lastErrorMutex;
};

}  // namespace

// Creating the client sends nothing; the first connect(), tap() or checkStatus() starts the scan.
std::unique_ptr<IDriverClient> createDriverClient(const std::string& host, int firstPort, int lastPort) {
    logConcat(LogLevel::Debug, "DriverClient created (host: ", host, ", ports: ", firstPort, "-", lastPort, ")");
    return std::make_unique<DriverClient>(host, firstPort, lastPort);
}

}  // namespace ravelt::steamvr
