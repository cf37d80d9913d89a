#pragma once

#include "option003/opt003_context.h"

#include <string>
#include <vector>

namespace option003 {

// Whether a test set's serial number calls for the Option 003 calibration data download: a "US"
// in its first six characters with the code (characters 3 to 6) below 4140, or a "GB" with the
// code below 4145.
enum class DownloadRule { Download, NoDownload, MalformedSerial };
DownloadRule DownloadNeeded(const std::string& serialNumber);

// The download (clsDownloadDDC): decides by the serial number and writes every file that
// "downloadddc.csv" lists into the test set, then restarts it.
class clsDownloadDDC {
public:
    explicit clsDownloadDDC(Opt003Context& context) : context_(context) {}

    void CheckForDownload();
    // A table or data file that cannot be read stops the download with its message; the test
    // set is restarted only after a complete one, and when a store was not confirmed only if the
    // user agrees, since the restart loses what is not stored.
    void DownloadDDC_Files();

    // The test set's restart after a download.
    static constexpr std::int64_t kRebootWaitMs = 180000;

private:
    Opt003Context& context_;
};

// One file of the download (clsDownloadDDC_Setup): written value by value, stored, checked.
class clsDownloadDDC_Setup {
public:
    explicit clsDownloadDDC_Setup(Opt003Context& context) : context_(context) {}

    // False when the file's data could not be read (the user has been told): the download stops.
    // A file whose store the test set did not confirm is "Unsuccessful", the user told; an
    // unsuccessful file counts as a failure.
    bool RunSetup(const std::string& pFilename, const std::string& pMax_row, const std::string& pMax_col);

    // The files whose store the test set did not confirm.
    const std::vector<std::string>& unconfirmedStores() const { return unconfirmed_; }

    // A number in a data command as the runtime's Str writes it: a blank before a number that is
    // not negative (" 0", " 1.5", "-2"), with a leading zero below 1 (" 0.5").
    static std::string Str(double value);

private:
    Opt003Context& context_;
    std::vector<std::string> unconfirmed_;
};

}  // namespace option003
