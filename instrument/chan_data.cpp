/*
 * Loads channel frequencies and their limits from one of two text files, chosen by a part number.
 * The file is turned into key and value pairs, which readList scans twice, the second time from
 * where the first list ended, so the frequencies must come before the limits. Each failure leaves
 * its message in error_.
 */
#include "instrument/chan_data.h"

#include "platform/text.h"
#include "platform/text_file.h"

#include <optional>

namespace instrument {
namespace {

struct KeyValue {
    std::string key;
    std::string value;
};

KeyValue keyValue(const std::string& line)
{
    return {platform::GetKey(line), platform::GetValue(line)};
}

// Collects the values of the lines right after the marker line whose key is `key`; returns the
// index of the line that ended the list, or nothing when the marker is missing.
std::optional<std::size_t> readList(const std::vector<KeyValue>& lines, std::size_t from, const std::string& marker,
                                    const std::string& key, std::vector<std::string>* values)
{
    std::size_t i = from;
    while (i < lines.size() && lines[i].key != marker)
        ++i;
    if (i == lines.size())
        return std::nullopt;
    // Steps over the marker, then stops at the first other key, so entries must be contiguous.
    // Example: "@Frequencies", two "Frequency" lines and "@Limits" give two values and index 3.
    for (++i; i < lines.size() && lines[i].key == key; ++i)
        values->push_back(lines[i].value);
    return i;
}

}  // namespace

std::string clsChanData::ChannelFileName(const std::string& rfIntPartNumber)
{
    // The match is exact; any other part number, an empty one included, gets the older file.
    return rfIntPartNumber == "K3200-40017" ? "NewerFreqFile.txt" : "OlderFreqFile.txt";
}

bool clsChanData::GetFreqInfo(const std::filesystem::path& programFolder, const std::string& rfIntPartNumber)
{
    // Emptied first because readList appends. After a failure the lists may be partly filled, so
    // they count only when true is returned.
    frequency_.clear();
    lim_.clear();
    const std::filesystem::path path = programFolder / "Scripts" / ChannelFileName(rfIntPartNumber);
    std::string text;
    if (!platform::ReadWholeFile(path, &text)) {
        error_ = "The channel file " + path.string() + " cannot be opened.";
        return false;
    }
    std::vector<KeyValue> lines;
    for (const std::string& line : platform::splitLines(text))
        lines.push_back(keyValue(line));

    const std::optional<std::size_t> afterFrequencies = readList(lines, 0, "@Frequencies", "Frequency", &frequency_);
    if (!afterFrequencies) {
        error_ = "The channel file " + path.string() + " has no \"@Frequencies\" line.";
        return false;
    }
    // The search starts on the very line that ended the frequencies, as that may itself be
    // "@Limits".
    if (!readList(lines, *afterFrequencies, "@Limits", "Lim", &lim_)) {
        error_ = "The channel file " + path.string() + " has no \"@Limits\" line after its frequencies.";
        return false;
    }
    // Two empty lists pass this test, since only the lengths are compared.
    if (frequency_.size() != lim_.size()) {
        error_ = "The channel file " + path.string() + " lists " + std::to_string(frequency_.size()) +
                 " frequencies but " + std::to_string(lim_.size()) + " limits.";
        return false;
    }
    // Removes the message a previous failed call may have left.
    error_.clear();
    return true;
}

}  // namespace instrument
