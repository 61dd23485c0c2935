#pragma once
// Captures everything written to std::cerr while alive; safe to read while
// other threads log.

#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

namespace ravelt::tests {

// The lines of a log text without their "[hh:mm:ss.mmm] " time stamps, e.g.
// "[INFO] Training mode started"; a CRLF line end counts as one.
inline std::vector<std::string> logMessages(const std::string& all) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t stamp = line.find("] [");
        if (line.rfind('[', 0) == 0 && stamp != std::string::npos) line = line.substr(stamp + 2);
        result.push_back(line);
        start = end + 1;
    }
    return result;
}

class StderrCapture {
public:
    StderrCapture() : buffer(retain(new LockedBuffer)), previous(std::cerr.rdbuf(&buffer)) {}
    ~StderrCapture() { std::cerr.rdbuf(previous); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const { return buffer.text(); }

    // The captured lines without their "[hh:mm:ss.mmm] " time stamps, e.g. "[INFO] Training mode started".
    std::vector<std::string> messages() const { return logMessages(text()); }

    void clear() { buffer.clear(); }

private:
    class LockedBuffer final : public std::streambuf {
    public:
        std::string text() const {
            std::lock_guard lock(mutex);
            return content;
        }
        void clear() {
            std::lock_guard lock(mutex);
            content.clear();
        }

    protected:
        int_type overflow(int_type ch) override {
            if (!traits_type::eq_int_type(ch, traits_type::eof())) {
                std::lock_guard lock(mutex);
                content.push_back(traits_type::to_char_type(ch));
            }
            return traits_type::not_eof(ch);
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            std::lock_guard lock(mutex);
            content.append(s, static_cast<std::size_t>(n));
            return n;
        }

    private:
        mutable std::mutex mutex;
        std::string content;
    };

    // A thread that a test abandons on purpose may still be writing into the
    // buffer after the capture ends, so buffers are kept until the process exits.
    static LockedBuffer& retain(LockedBuffer* created) {
        static std::mutex mutex;
        static auto* kept = new std::vector<std::unique_ptr<LockedBuffer>>;
        std::lock_guard lock(mutex);
        kept->emplace_back(created);
        return *created;
    }

    LockedBuffer& buffer;
    std::streambuf* previous;
};

}  // namespace ravelt::tests
