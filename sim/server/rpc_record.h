#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace sim {

// ONC RPC's record marking on a stream: the fragments a client sends, joined into records. A
// record that would pass `longest` bytes is refused as soon as a fragment's mark claims it, before
// its bytes are taken, so a client cannot make the server hold more than that.
class RpcRecordReader {
public:
    explicit RpcRecordReader(std::size_t longest) : longest_(longest) {}

    // False when the stream claims a record longer than allowed (the reader is then of no more use).
    bool feed(std::string_view bytes);
    bool hasRecord() const { return !records_.empty(); }
    std::string takeRecord();
    // Bytes of a record not yet complete are held.
    bool inRecord() const { return !raw_.empty() || !current_.empty(); }

private:
    std::size_t longest_;
    std::string raw_;      // received, not yet parsed into fragments
    std::string current_;  // the fragments of the record not yet ended
    std::deque<std::string> records_;
};

// A record with its one fragment's mark.
std::string RpcRecord(std::string_view message);

}  // namespace sim
