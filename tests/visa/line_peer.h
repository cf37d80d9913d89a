#pragma once

#include "loopback_server.h"

#include <atomic>
#include <string>

namespace testing_support {

// A line-by-line instrument on loopback that misbehaves in time: it answers each query "q?" with
// "re:q?" and its line end, as a raw SCPI instrument or behind an emulated Prologix adapter (which
// passes a message on, answers "++ver", and sends the instrument's answer to "++read"). Like the
// instruments and adapters it stands for, it keeps Nagle's algorithm on and takes the next line
// only once its answer has gone out. One client at a time; its thread is bounded by a ten-second
// silence and stops with the peer.
class LinePeer {
public:
    enum class Form { Socket, Adapter };
    struct Ways {
        Form form = Form::Socket;
        // The answer to this query goes out a character at a time, this far apart.
        std::string slowQuery{};
        int slowCharacterMs = 0;
        // A line nobody asked for, this long after every answer.
        std::string strayLine{};
        int strayAfterMs = 0;
        std::string lineEnd = "\n";
    };

    explicit LinePeer(Ways ways);
    LinePeer(const LinePeer&) = delete;
    LinePeer& operator=(const LinePeer&) = delete;

    // "TCPIP0::127.0.0.1::<port>::SOCKET", or the adapter's resource for GPIB address 14.
    std::string resource() const;
    // How many stray lines have been handed to the peer's own TCP stack.
    int straysSent() const { return straysSent_; }
    // True while the peer has something left to send.
    bool sending() const { return sending_; }

    static constexpr const char* kVersion = "Prologix GPIB-ETHERNET version 1.6.6.0";

private:
    void serve();
    // Serves one client until it goes (true) or the peer stops (false).
    bool serveClient(int client);
    struct Answer {
        std::string text{};
        bool slow = false;
        bool fromInstrument = true;  // not the adapter's own
    };
    // What the client's complete line asks for, or nothing.
    Answer answerTo(const std::string& line, bool command);

    Ways ways_;
    std::string lastMessage_{};
    std::atomic<int> straysSent_{0};
    std::atomic<bool> sending_{false};
    LoopbackServer server_{4};  // last: it stops serving before the members above go
};

}  // namespace testing_support
