/*
 * Splits a byte stream into RPC records and puts the mark on outgoing ones. feed() may get bytes
 * cut anywhere: it joins whole fragments in `current_`, queues a record at its last fragment and
 * keeps an incomplete tail for the next call.
 */
#include "sim/server/rpc_record.h"

#include <cstdint>

namespace sim {
namespace {

constexpr std::uint32_t kLastFragment = 0x80000000u;

}  // namespace

bool RpcRecordReader::feed(std::string_view bytes)
{
    raw_.append(bytes);
    std::size_t at = 0;
    while (raw_.size() - at >= 4) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(raw_[at + i])); };
        const std::uint32_t mark = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        // The top bit flags the last fragment, the other 31 are its length: 0x80000010 is a last
        // fragment of 16 bytes.
        const std::size_t length = mark & ~kLastFragment;
        if (current_.size() + length > longest_)
            return false;
        // The mark stays in `raw_` with the partial fragment and is parsed again when more bytes
        // come.
        if (raw_.size() - at - 4 < length)
            break;
        current_.append(raw_, at + 4, length);
        at += 4 + length;
        if ((mark & kLastFragment) != 0) {
            records_.push_back(std::move(current_));
            current_.clear();
        }
    }
    raw_.erase(0, at);
    // A long record's room is not kept for the small ones that follow.
    if (raw_.empty())
        raw_.shrink_to_fit();
    return true;
}

// Call only when hasRecord() is true: front() on an empty queue is undefined.
std::string RpcRecordReader::takeRecord()
{
    std::string record = std::move(records_.front());
    records_.pop_front();
    return record;
}

// The message must be shorter than 2 GiB, or its length would run into the flag bit. A 24-byte
// message gets the mark 80 00 00 18.
std::string RpcRecord(std::string_view message)
{
    const auto mark = static_cast<std::uint32_t>(message.size()) | kLastFragment;
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(mark >> shift & 0xFF));
    out.append(message);
    return out;
}

}  // namespace sim
