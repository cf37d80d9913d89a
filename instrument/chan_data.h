#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace instrument {

// The frequencies and limits of the power meter verification, from the channel file in the
// program's "Scripts" folder.
class clsChanData {
public:
    // The file for an RF interface part number: "NewerFreqFile.txt" for K3200-40017, else
    // "OlderFreqFile.txt".
    static std::string ChannelFileName(const std::string& rfIntPartNumber);

    // Reads the channel file and refills both lists. False when the file cannot be read or lacks
    // its "@Frequencies" or "@Limits" section, or the two lists differ in length; Error() says
    // which file and what is wrong.
    bool GetFreqInfo(const std::filesystem::path& programFolder, const std::string& rfIntPartNumber);

    std::vector<std::string> Frequency() const { return frequency_; }
    std::vector<std::string> Lim() const { return lim_; }
    const std::string& Error() const { return error_; }

private:
    std::vector<std::string> frequency_;
    std::vector<std::string> lim_;
    std::string error_;
};

}  // namespace instrument
