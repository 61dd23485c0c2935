#pragma once
// Plain TCP sockets on 127.0.0.1 for tests: ports held the way another program
// would hold them, and raw requests that no HTTP client library would send.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ravelt::tests::sim {

// A listening socket bound to 127.0.0.1:port the plain way another program
// would hold it: no option at all on Windows, address reuse elsewhere.
class OccupiedPort {
public:
    explicit OccupiedPort(std::int32_t port);
    ~OccupiedPort();
    OccupiedPort(const OccupiedPort&) = delete;
    OccupiedPort& operator=(const OccupiedPort&) = delete;

    bool isHeld() const { return held; }

private:
    std::intptr_t socketHandle;
    bool held = false;
};

// Whether a socket that asks for address (and, where there is such a thing,
// port) reuse can bind 127.0.0.1:port right now.
bool canBindSharing(std::int32_t port);

// Lets this process open as many sockets as the system allows it, for tests
// that hold more connections than a default descriptor limit.
void raiseSocketLimit();

// A base port whose `count` ports from it on are all free right now, picked at
// random below the ports the system hands out to outgoing connections (and
// below SteamVR's own range), so that neither tests running at the same time
// nor the thousands of closing client connections of a busy machine meet it.
std::int32_t findFreePortRange(std::int32_t count);

// How long a test waits for the server to close a connection: far beyond any
// limit of the server, so that only a server that keeps it open runs into it.
inline constexpr std::chrono::milliseconds kCloseWaitLimit{15000};

// Sends the parts as they are on one connection, 100 ms apart so that the
// server has taken in each before the next arrives, and returns everything it
// writes back until it closes the connection (or kCloseWaitLimit passes in
// silence); empty when nobody listens.
std::string sendRawRequest(std::int32_t port, const std::vector<std::string>& parts);

// What the server wrote on a connection, and whether it then closed it.
struct Received {
    std::string bytes;
    bool closed = false;
};

// A connection to 127.0.0.1:port that the test holds open, the way a program
// that means to tie up the server's workers would: it sends only what it is
// told, and notices when the server closes it.
class HeldConnection {
public:
    explicit HeldConnection(std::int32_t port);
    ~HeldConnection();
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

    bool isConnected() const { return connected; }
    // False once the server has closed the connection.
    bool send(std::string_view bytes);
    // Reads until the server closes the connection or `limit` passes without a
    // byte; true when the server closed it.
    bool awaitClose(std::chrono::milliseconds limit = kCloseWaitLimit) { return receiveUntilClose(limit).closed; }
    // The same, keeping what the server wrote. May run while another thread sends.
    Received receiveUntilClose(std::chrono::milliseconds limit = kCloseWaitLimit);

private:
    std::intptr_t socketHandle;
    bool connected = false;
};

}  // namespace ravelt::tests::sim
