#pragma once
// The desktop program's client of the driver's loopback HTTP interface: finds
// the driver by port scan, sends one POST /button per tap. Safe to use from
// several threads at once; every request blocks its caller.

#include <memory>
#include <string>

namespace ravelt::steamvr {

class IDriverClient {
public:
    virtual ~IDriverClient() = default;
    // True when connected afterwards.
    virtual bool connect() = 0;
    virtual void disconnect() = 0;
    virtual bool isConnected() const = 0;
    // True when the driver accepted one tap; connects first when needed.
    virtual bool tap() = 0;
    // True when GET /status answered 200.
    virtual bool checkStatus() = 0;
    // The port of the last successful connect; 0 before it and after a disconnect.
    virtual int getPort() const = 0;
    virtual std::string getLastError() const = 0;
};

// Tries the ports from firstPort to lastPort (inclusive), in that order.
std::unique_ptr<IDriverClient> createDriverClient(const std::string& host, int firstPort, int lastPort);

}  // namespace ravelt::steamvr
