#pragma once

#include "loopback_server.h"

#include <atomic>
#include <functional>
#include <string>

namespace testing_support {

// A misbehaving SCPI peer on loopback, for one client at a time: it may greet each client before
// any message, and answers each line it gets with what `answer` returns (nothing, several lines, a
// stream without a line feed...). It runs on its own thread until the client goes or the peer
// is destroyed, so a test is bounded in time.
class FakePeer {
public:
    using Answer = std::function<std::string(const std::string& line)>;

    // `babble`: once the first line has come, the peer keeps sending this, without a line feed,
    // as fast as the client takes it, whatever the client does.
    explicit FakePeer(Answer answer, std::string greeting = {}, std::string babble = {});
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;

    std::string resource() const { return server_.resource(); }
    // True once the greeting has gone out to the client.
    bool greeted() const { return greeted_; }
    // How many clients have connected so far.
    int clients() const { return clients_; }

private:
    void serve();
    // Serves one client until it goes (true) or the peer stops (false).
    bool serveClient(int client);

    Answer answer_;
    std::string greeting_;
    std::string babble_;
    std::atomic<bool> greeted_{false};
    std::atomic<int> clients_{0};
    LoopbackServer server_{1};  // last: it stops serving before the members above go
};

}  // namespace testing_support
