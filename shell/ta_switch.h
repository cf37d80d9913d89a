#pragma once

#include "instrument/gpib.h"
#include "platform/prompter.h"

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Restarts the test set ("pl13:inst:reboot"). Nothing follows the command, not even the "*cls"
// that follows every other: the test set stops listening as it takes it.
void RestartTestSet(instrument::clsGPIB& gpib);

// Switches the test set to another test application. Holds no state: every call asks the test
// set afresh.
class clsTA_Switch {
public:
    clsTA_Switch(instrument::clsGPIB& gpib, platform::Prompter& prompter);

    // The application's name for a model, "" when the model is unknown.
    std::string TA_App_Desc(std::string_view model) const;

    // The installed revision of the named application as a folder name, e.g. "A_07_20".
    std::string GetTARev(const std::string& name);

    // Makes the given model (with its letter suffix, e.g. "K3103B") the active application,
    // rebooting the test set when needed. A test set not back when its restart's time is over is
    // asked until it is, for up to kLateRestartMs at a time, the engineer asked each time whether
    // to wait longer. False after a failure, which the user has been told.
    // After a restart the instrument record holds the application the test set came back with
    // (none when it did not answer). Leaving the restart's wait (platform::WaitLeft) leaves the
    // test set restarting and the record without an application.
    bool TA_switch(std::string_view model);

    // The active application's model with its letter suffix ("K3103B"); "" when the test set did
    // not answer (the user has been told).
    std::string ActiveModel();

    // How long the test set needs to reboot into the new application.
    static constexpr std::int64_t kRebootWaitMs = 200000;
    // How long after that it is asked whether it is back, before the engineer is asked whether
    // to wait that long again: a test set may take longer than its prescribed time.
    static constexpr std::int64_t kLateRestartMs = 100000;

private:
    bool fail();
    // The test set's reply to the model query once it is back from its restart into `name`;
    // nothing when the engineer stopped waiting for it.
    std::optional<std::string> modelWhenBack(const std::string& name);

    instrument::clsGPIB& gpib_;
    platform::Prompter& prompter_;
};

// The revision folder of a catalogue reply such as "\"A.07.20\"": "A_07_20".
std::string RevisionFolder(std::string_view catalogueReply);

}  // namespace shell
