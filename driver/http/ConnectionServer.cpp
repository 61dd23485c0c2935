#include "driver/http/ConnectionServer.h"

#include "driver/http/RequestRules.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <list>
#include <optional>
#include <string_view>

#ifdef _WIN32
#include <winsock2.h>
#endif

namespace ravelt::driver {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Listen backlog: as deep as the system allows, so that a burst of
// connections never makes our own connect wait for a retry.
constexpr int kBacklog = asio::socket_base::max_listen_connections;
// After a failed accept (no descriptors left), the next one is tried this much later.
constexpr std::chrono::milliseconds kAcceptRetry{10};

// The request line's methods the server knows at all; others are malformed.
constexpr std::string_view kKnownMethods[] = {"GET",     "HEAD",  "POST",  "PUT", "DELETE",
                                              "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

bool isKnownMethod(std::string_view method) {
    return std::find(std::begin(kKnownMethods), std::end(kKnownMethods), method) != std::end(kKnownMethods);
}

bool isParseError(const error_code& error) {
    return &error.category() == &http::make_error_code(http::error::bad_method).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message;
}

HttpReply malformed() { return {400, "", ""}; }

// Bind exclusively, so that no other program can bind the same port beside
// the driver and take its requests.
void setExclusiveBind(tcp::acceptor& acceptor) {
#ifdef _WIN32
    BOOL yes = TRUE;
    setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof(yes));
#else
    // Plain address reuse lets a restarted driver bind past old connections,
    // but, unlike port reuse, never a second listener beside a live one.
    error_code ignored;
    acceptor.set_option(tcp::acceptor::reuse_address(true), ignored);
#endif
}

}  // namespace

class Connection;

class ConnectionServer::Impl {
public:
    Impl(IRequestHandler& requestHandler, ConnectionLimits connectionLimits)
        : handler(requestHandler), limits(connectionLimits) {}

    void accept();
    void onAccept(const error_code& error, tcp::socket socket);
    void closeAll();

    IRequestHandler& handler;
    const ConnectionLimits limits;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    // Made only once serving begins: on Windows the first timer starts a
    // thread of the library's own, which a server that never served (a failed
    // start, destroyed as the library unloads) must not have to join.
    std::optional<asio::steady_timer> acceptRetry;
    // Oldest first; every connection here is open.
    std::list<std::shared_ptr<Connection>> open;
};

// One accepted connection: one request, one answer, then closed; closed at its
// deadline whatever state it is in.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket acceptedSocket, ConnectionServer::Impl& server)
        : owner(server), socket(std::move(acceptedSocket)), deadline(server.io),
          buffer(server.limits.headerBytes + server.limits.bodyBytes) {}

    void start(std::list<std::shared_ptr<Connection>>::iterator self);
    void close();

private:
    bool readEnded(const error_code& error);
    void onHeader(const error_code& error);
    void readBody();
    void onBody(const error_code& error);
    void answer(const HttpReply& reply);
    void drain();
    // A handler's exception answers 500 rather than end the I/O thread.
    template <typename Step>
    auto guarded(Step step) -> decltype(step());

    ConnectionServer::Impl& owner;
    std::list<std::shared_ptr<Connection>>::iterator position;
    bool closed = false;
    tcp::socket socket;
    asio::steady_timer deadline;
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    HttpRequest request;
    http::response<http::string_body> response;
    std::optional<http::response_serializer<http::string_body>> serializer;
    std::array<char, 4096> discard{};
};

void Connection::start(std::list<std::shared_ptr<Connection>>::iterator self) {
    position = self;
    deadline.expires_after(owner.limits.lifetime);
    deadline.async_wait([self = shared_from_this()](const error_code& error) {
        if (!error) self->close();
    });
    parser.header_limit(static_cast<std::uint32_t>(owner.limits.headerBytes));
    // The body's length is judged once the headers are in, after the screen.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    http::async_read_header(socket, buffer, parser, [self = shared_from_this()](const error_code& error, std::size_t) {
        self->onHeader(error);
    });
}

void Connection::close() {
    if (closed) return;
    closed = true;
    deadline.cancel();
    error_code ignored;
    socket.close(ignored);
    owner.open.erase(position);
}

template <typename Step>
auto Connection::guarded(Step step) -> decltype(step()) {
    try {
        return step();
    } catch (const std::exception&) {
        return HttpReply{500, "", ""};
    }
}

// A request the parser refuses is answered; a connection that broke is closed.
bool Connection::readEnded(const error_code& error) {
    if (closed) return true;
    if (!error) return false;
    if (isParseError(error)) {
        answer(malformed());
    } else {
        close();
    }
    return true;
}

void Connection::onHeader(const error_code& error) {
    if (readEnded(error)) return;
    const auto& head = parser.get();
    request.method = std::string(view(head.method_string()));
    const std::string_view target = view(head.target());
    request.path = std::string(target.substr(0, target.find('?')));
    for (const auto& field : head) {
        request.headers.emplace_back(std::string(view(field.name_string())), std::string(view(field.value())));
    }
    if ((head.version() != 10 && head.version() != 11) || !isKnownMethod(request.method)) {
        answer(malformed());
        return;
    }
    if (const std::optional<HttpReply> refusal = guarded([&] { return owner.handler.screen(request); })) {
        answer(*refusal);
        return;
    }
    if (!isBodyMethod(request.method)) {
        answer(guarded([&] { return owner.handler.handle(request); }));
        return;
    }
    if (parser.content_length().value_or(0) > owner.limits.bodyBytes) {
        answer({413, "", ""});
        return;
    }
    if (equalsIgnoringCase(request.value("Expect"), "100-continue")) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(socket, asio::buffer(kContinue.data(), kContinue.size()),
                          [self = shared_from_this()](const error_code& writeError, std::size_t) {
                              if (self->closed) return;
                              if (writeError) {
                                  self->close();
                              } else {
                                  self->readBody();
                              }
                          });
        return;
    }
    readBody();
}

void Connection::readBody() {
    http::async_read(socket, buffer, parser, [self = shared_from_this()](const error_code& error, std::size_t) {
        self->onBody(error);
    });
}

void Connection::onBody(const error_code& error) {
    if (readEnded(error)) return;
    request.body = std::move(parser.get().body());
    answer(guarded([&] { return owner.handler.handle(request); }));
}

void Connection::answer(const HttpReply& reply) {
    response.version(11);
    response.result(static_cast<unsigned>(reply.status));
    if (!reply.contentType.empty()) {
        response.set(http::field::content_type, reply.contentType);
    }
    response.set(http::field::connection, "close");
    response.body() = reply.body;
    response.prepare_payload();
    serializer.emplace(response);
    const auto onWritten = [self = shared_from_this()](const error_code& error, std::size_t) {
        if (self->closed) return;
        if (error) {
            self->close();
            return;
        }
        // The end of our sending, then whatever the client still sends is read
        // and dropped until it closes: a close with its bytes unread would
        // reset the connection and could take the answer with it.
        error_code ignored;
        self->socket.shutdown(tcp::socket::shutdown_send, ignored);
        self->drain();
    };
    if (request.method == "HEAD") {
        http::async_write_header(socket, *serializer, onWritten);
    } else {
        http::async_write(socket, *serializer, onWritten);
    }
}

void Connection::drain() {
    socket.async_read_some(asio::buffer(discard), [self = shared_from_this()](const error_code& error, std::size_t) {
        if (self->closed) return;
        if (error) {
            self->close();
        } else {
            self->drain();
        }
    });
}

void ConnectionServer::Impl::accept() {
    acceptor.async_accept([this](const error_code& error, tcp::socket socket) { onAccept(error, std::move(socket)); });
}

void ConnectionServer::Impl::onAccept(const error_code& error, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (error) {
        // Out of descriptors or buffers: the oldest connection makes room.
        if (!open.empty()) {
            const std::shared_ptr<Connection> oldest = open.front();
            oldest->close();
        }
        acceptRetry->expires_after(kAcceptRetry);
        acceptRetry->async_wait([this](const error_code& waitError) {
            if (!waitError) accept();
        });
        return;
    }
    if (open.size() >= limits.openConnections) {
        const std::shared_ptr<Connection> oldest = open.front();
        oldest->close();
    }
    auto connection = std::make_shared<Connection>(std::move(socket), *this);
    open.push_back(connection);
    connection->start(std::prev(open.end()));
    accept();
}

void ConnectionServer::Impl::closeAll() {
    error_code ignored;
    acceptor.close(ignored);
    if (acceptRetry) acceptRetry->cancel();
    while (!open.empty()) {
        const std::shared_ptr<Connection> connection = open.front();
        connection->close();
    }
}

ConnectionServer::ConnectionServer(IRequestHandler& handler, ConnectionLimits limits)
    : impl(std::make_unique<Impl>(handler, limits)) {}

ConnectionServer::~ConnectionServer() = default;

bool ConnectionServer::bind(const std::string& host, std::int32_t port) {
    error_code error;
    const asio::ip::address address = asio::ip::make_address(host, error);
    if (error || port < 0 || port > 65535) return false;
    const tcp::endpoint endpoint(address, static_cast<std::uint16_t>(port));
    impl->acceptor.open(endpoint.protocol(), error);
    if (error) return false;
    setExclusiveBind(impl->acceptor);
    impl->acceptor.bind(endpoint, error);
    if (!error) {
        // Listening at once: a client may connect as soon as the bind is reported.
        impl->acceptor.listen(kBacklog, error);
    }
    if (error) {
        impl->acceptor.close(error);
        return false;
    }
    return true;
}

bool ConnectionServer::serve() {
    if (!impl->acceptor.is_open()) {
        return false;
    }
    impl->acceptRetry.emplace(impl->io);
    impl->accept();
    impl->io.run();
    return true;
}

void ConnectionServer::shutdown() {
    asio::post(impl->io, [this] { impl->closeAll(); });
}

}  // namespace ravelt::driver
