#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace instrument {

// An optional time-out in milliseconds, given as a number or as a numeric text ("35000"), as the
// callers of cmd and Query have it. An empty one means the call's default.
class Timeout {
public:
    Timeout() = default;
    Timeout(long milliseconds);
    // Throws std::invalid_argument for a text that is not a whole number of milliseconds.
    Timeout(std::string_view milliseconds);
    Timeout(const char* milliseconds) : Timeout(std::string_view(milliseconds)) {}

    std::uint32_t orDefault(std::uint32_t fallback) const { return value_.value_or(fallback); }

private:
    std::optional<std::uint32_t> value_;
};

}  // namespace instrument
