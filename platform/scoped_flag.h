#pragma once

namespace platform {

// Sets a flag for as long as it lives and clears it however the scope is left, an exception
// included: "a run goes on", "the window is loading", as the window's handlers see them.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace platform
