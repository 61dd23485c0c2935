#include "tests/fakes/steamvr_server/LoopbackPorts.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <array>
#include <chrono>
#include <random>
#include <thread>

namespace ravelt::tests::sim {
namespace {

// This pause between parts in sendRawRequest lets the server read each part as a separate arrival.
constexpr std::chrono::milliseconds kPartPause{100};

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
void closeSocket(Socket socket) { closesocket(socket); }
void setReceiveTimeout(Socket socket, std::chrono::milliseconds limit) {
    const DWORD milliseconds = static_cast<DWORD>(limit.count());
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&milliseconds), sizeof(milliseconds));
}
// True when the last recv failed only because the SO_RCVTIMEO limit passed.
bool timedOut() { return WSAGetLastError() == WSAETIMEDOUT; }
constexpr int kNoSignal = 0;

// A file-scope instance keeps Winsock 2.2 started for the life of the process, since every socket
// call here needs it.
struct WinsockSession {
    WinsockSession() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockSession() { WSACleanup(); }
};
const WinsockSession winsock;
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void closeSocket(Socket socket) { close(socket); }
void setReceiveTimeout(Socket socket, std::chrono::milliseconds limit) {
    // Splits the limit into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
    const timeval timeout{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
}
bool timedOut() { return errno == EAGAIN || errno == EWOULDBLOCK; }
// A send to a connection the server has closed must fail, not end the test.
constexpr int kNoSignal = MSG_NOSIGNAL;
#endif

// The port is narrowed to 16 bits, and port and address are both put in network byte order.
sockaddr_in loopbackAddress(std::int32_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool bindLoopback(Socket socket, std::int32_t port) {
    const sockaddr_in address = loopbackAddress(port);
    return bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

// Asks for address reuse and, where the platform has it, port reuse, so the bind can share a port
// held the same way.
void enableReuse(Socket socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof(yes));
#ifdef SO_REUSEPORT
    setsockopt(socket, SOL_SOCKET, SO_REUSEPORT, reinterpret_cast<const char*>(&yes), sizeof(yes));
#endif
}

// Returns kNoSocket when the socket cannot be made or the connect fails, closing the socket first
// in the latter case.
Socket connectLoopback(std::int32_t port) {
    const Socket client = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopbackAddress(port);
    if (client != kNoSocket && connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        closeSocket(client);
        return kNoSocket;
    }
    return client;
}

// Appends chunks until recv returns zero or fails. Each recv waits at most limit, so the limit
// bounds each stretch of silence, not the whole read.
Received readUntilClose(Socket socket, std::chrono::milliseconds limit) {
    setReceiveTimeout(socket, limit);
    Received received;
    std::array<char, 4096> buffer{};
    for (;;) {
        const auto count = recv(socket, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (count > 0) {
            received.bytes.append(buffer.data(), static_cast<std::size_t>(count));
        } else {
            // A reset is a close too; only silence means the server keeps the connection.
            received.closed = count == 0 || !timedOut();
            return received;
        }
    }
}

// Free for any server, however it binds: not even a closed connection still
// waits out its close on it.
bool isFree(std::int32_t port) {
    // The probe is closed straight away, so the answer holds only for this moment.
    const Socket probe = socket(AF_INET, SOCK_STREAM, 0);
    const bool bound = bindLoopback(probe, port);
    closeSocket(probe);
    return bound;
}

}  // namespace

OccupiedPort::OccupiedPort(std::int32_t port) {
    const Socket socketValue = socket(AF_INET, SOCK_STREAM, 0);
    socketHandle = static_cast<std::intptr_t>(socketValue);
#ifndef _WIN32
    // As any server program does here, so that connections of an earlier
    // test still waiting out their close do not keep it from the port.
    int yes = 1;
    setsockopt(socketValue, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
#endif
    // held is false if the socket, bind or listen fails; the destructor still closes any socket
    // that was made. The backlog is 1.
    held = socketValue != kNoSocket && bindLoopback(socketValue, port) && listen(socketValue, 1) == 0;
}

OccupiedPort::~OccupiedPort() {
    if (static_cast<Socket>(socketHandle) != kNoSocket) {
        closeSocket(static_cast<Socket>(socketHandle));
    }
}

bool canBindSharing(std::int32_t port) {
    const Socket probe = socket(AF_INET, SOCK_STREAM, 0);
    // Unlike isFree, this probe asks for reuse, so it also binds where the holder shares the port
    // the same way.
    enableReuse(probe);
    const bool bound = bindLoopback(probe, port);
    closeSocket(probe);
    return bound;
}

void raiseSocketLimit() {
#ifndef _WIN32
    rlimit limit{};
    // Raises only the soft limit, up to the hard limit; nothing changes when the two already match
    // or the query fails.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

std::int32_t findFreePortRange(std::int32_t count) {
    // Linux hands out ports from 32768, Windows from 49152; SteamVR's range
    // begins at 27015.
    constexpr std::int32_t kLowest = 20000;
    constexpr std::int32_t kEnd = 27000;
    // One generator per thread, seeded from random_device, so tests on different threads draw
    // bases without sharing state.
    thread_local std::mt19937 random{std::random_device{}()};
    // Bases are drawn so the last port stays below kEnd: for count 10 the base lies in
    // 20000..26990, and the last port is at most 26999.
    std::uniform_int_distribution<std::int32_t> pick(kLowest, kEnd - count);
    // Returns 0 when none of 1000 random bases had its whole range free.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::int32_t base = pick(random);
        bool allFree = true;
        // Stops probing a base at its first taken port.
        for (std::int32_t port = base; port < base + count && allFree; ++port) {
            allFree = isFree(port);
        }
        if (allFree) {
            return base;
        }
    }
    return 0;
}

std::string sendRawRequest(std::int32_t port, const std::vector<std::string>& parts) {
    const Socket client = connectLoopback(port);
    std::string answer;
    if (client != kNoSocket) {
        for (std::size_t index = 0; index < parts.size(); ++index) {
            // There is no pause before the first part, so n parts spend (n-1) times 100 ms
            // pausing.
            if (index > 0) {
                std::this_thread::sleep_for(kPartPause);
            }
            send(client, parts[index].data(), static_cast<int>(parts[index].size()), kNoSignal);
        }
        // Waits through up to kCloseWaitLimit of silence for the server to close, then returns
        // whatever arrived.
        answer = readUntilClose(client, kCloseWaitLimit).bytes;
        closeSocket(client);
    }
    return answer;
}

HeldConnection::HeldConnection(std::int32_t port) {
    const Socket client = connectLoopback(port);
    socketHandle = static_cast<std::intptr_t>(client);
    // A failed connect leaves connected false, which makes send return false and receiveUntilClose
    // return an empty Received.
    connected = client != kNoSocket;
}

HeldConnection::~HeldConnection() {
    if (connected) {
        closeSocket(static_cast<Socket>(socketHandle));
    }
}

bool HeldConnection::send(std::string_view bytes) {
    // Counts as sent only when a single send call took every byte; a partial or failed send
    // returns false.
    return connected && ::send(static_cast<Socket>(socketHandle), bytes.data(), static_cast<int>(bytes.size()),
                               kNoSignal) == static_cast<int>(bytes.size());
}

Received HeldConnection::receiveUntilClose(std::chrono::milliseconds limit) {
    if (!connected) {
        return {};
    }
    return readUntilClose(static_cast<Socket>(socketHandle), limit);
}

}  // namespace ravelt::tests::sim
