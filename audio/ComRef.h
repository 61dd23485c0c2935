#pragma once
// An owning reference to a COM object: released once, by whoever holds it last.

#include <utility>

namespace ravelt::audio {

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller already owns (no AddRef).
    explicit ComRef(Interface* owned) : object(owned) {}
    ~ComRef() { reset(); }

    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            reset();
            object = std::exchange(other.object, nullptr);
        }
        return *this;
    }

    Interface* get() const { return object; }
    Interface* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

    // For out parameters: drops the current reference and receives a new one.
    Interface** put() {
        reset();
        return &object;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    void reset() {
        if (Interface* old = std::exchange(object, nullptr)) old->Release();
    }

private:
    Interface* object = nullptr;
};

}  // namespace ravelt::audio
