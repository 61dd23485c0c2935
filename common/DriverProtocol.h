#pragma once
// The driver's loopback HTTP interface as both sides speak it: where it listens,
// its routes and the exact bytes of every message.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ravelt::driver::protocol {

inline constexpr const char* kLoopbackHost = "127.0.0.1";
// The server takes the first free port of kFirstPort .. kFirstPort + kPortSpan.
inline constexpr std::int32_t kFirstPort = 27015;
inline constexpr std::int32_t kPortSpan = 10;

inline constexpr const char* kButtonPath = "/button";
inline constexpr const char* kHealthPath = "/health";
inline constexpr const char* kPortPath = "/port";
inline constexpr const char* kStatusPath = "/status";

inline constexpr const char* kJsonContentType = "application/json";
inline constexpr const char* kTextContentType = "text/plain";

// ButtonRequest: what the desktop program sends to POST /button.
inline constexpr std::string_view kButtonRequest = R"({"kind":"tap"})";
inline constexpr std::string_view kTapKind = "tap";

inline constexpr std::string_view kButtonReply = R"({"status":"ok"})";
inline constexpr std::string_view kHealthReply = R"({"status":"healthy"})";
inline constexpr std::string_view kStatusReply = R"({"ok":true,"endpoint":"/button"})";

// ErrorReply bodies of POST /button (status 400).
inline constexpr std::string_view kMalformedBodyReply = R"({"error":"malformed JSON body"})";
inline constexpr std::string_view kMissingKindReply = R"({"error":"missing \"kind\" field"})";
inline constexpr std::string_view kWrongKindReply = R"({"error":"kind must be \"tap\""})";

// Refusals that keep other senders out: 403 for requests that may come from a
// web page or reach us under a foreign host name, 415 for a body that is not
// declared JSON, 411 for a body without a declared length, 413 above the cap.
inline constexpr std::string_view kForbiddenReply = R"({"error":"forbidden"})";
inline constexpr std::string_view kNotJsonReply = R"({"error":"content type must be application/json"})";
inline constexpr std::string_view kLengthRequiredReply = R"({"error":"content length required"})";
inline constexpr std::size_t kMaxBodyBytes = 4096;

}  // namespace ravelt::driver::protocol
