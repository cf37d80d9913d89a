#include "option003/opt003_cals.h"
#include "shell/ta_switch.h"

namespace option003 {
namespace {
constexpr const char* kAnswerAfterReboot = "Waiting for the restarted test set to answer";
}

void clsOpt003Cals::RunCals()
{
    Opt003Context& c = context_;
    c.addTitleBlock("IQ, Digital Average Power, and Channel Power Calibrations");
    c.postResult();
    c.ts("*rst");
    c.tsQuery("*opc?");
    if (!calibrateIq(1))
        return;
    if (c.tsQuery("*opt?").find("RF Source 2") != std::string::npos && !calibrateIq(2))
        return;
    c.gpib.Query(instrument::kTestSet, "*idn?", static_cast<long>(kIdentityTimeoutMs));
    if (!calibrate("cal:dap?", "Digital Average Power"))
        return;
    shell::RestartTestSet(c.gpib);
    c.waitForRestart(kRebootWaitMs, "The test set is restarting after its digital average power calibration");
    longQuery("*idn?", kAnswerAfterRebootMs, kAnswerAfterReboot);
    if (!calibrate("cal:cpow?", "Channel Power"))
        return;
    longQuery("*idn?", kAnswerAfterRebootMs, kAnswerAfterReboot);
}

// The test set's reply is not judged; but one that never came (a time-out or an instrument
// error, already shown to the user) is no success: it counts as a failure in the report, and the
// sequence stops there.
bool clsOpt003Cals::calibrate(const std::string& query, const std::string& name)
{
    longQuery(query, kCalibrationLimitMs, "The test set is running its " + name + " calibration");
    const bool done = !context_.gpib.LastCallFailed();
    context_.addLine(done ? name + " calibration successful"
                          : context_.resultHandler.GetNotDone(name + " calibration", "Incomplete"));
    context_.postResult();
    return done;
}

bool clsOpt003Cals::calibrateIq(int source)
{
    Opt003Context& c = context_;
    const std::string n = std::to_string(source);
    const std::string result =
        longQuery("cal:iq" + n + "?", kCalibrationLimitMs, "The test set is running the IQ calibration for RF Source " + n);
    // The engineer stopped the run during the calibration (a close box, Abort): no failure of the
    // test set; the run stops at its next point.
    if (c.gpib.LastCallCutOff())
        return false;
    if (result != "+0") {
        quit("The IQ calibration for RF Source " + n + " was not successful. Test being stopped.");
        return false;
    }
    for (const std::string& file : {"vect_out_iq_cal" + n, "vect_out_vblo_cal" + n}) {
        if (c.tsQuery("pl13:cal:data:stat? '" + file + "'") != "VALID_DATA") {
            quit("The IQ calibration of file '" + file + "' for RF Source " + n + " was not valid. " +
                 "Test being stopped.");
            return false;
        }
    }
    c.addLine("IQ calibration for RF Source " + n + " successful");
    c.postResult();
    return true;
}

// The calibrations take minutes; the window stays alive while the test set works.
std::string clsOpt003Cals::longQuery(const std::string& query, std::int64_t limitMs, const std::string& purpose)
{
    return context_.gpib.LongQuery(instrument::kTestSet, query, limitMs, context_.clock, purpose);
}

void clsOpt003Cals::quit(const std::string& message)
{
    context_.prompter.tell({}, message);
    quit_ = true;
}

}  // namespace option003
