/*
 * Switches the test set by naming the release file of the wanted application, rebooting and asking
 * for the model again; only a matching model read back counts as success. The file's path is built
 * from the model and the installed revision, which is queried first. The known application is
 * forgotten at the reboot and read again once the test set answers.
 */
#include "shell/ta_switch.h"

#include "instrument/ta_models.h"
#include "platform/text.h"

namespace shell {

using instrument::kTestSet;
using platform::mid;

std::string RevisionFolder(std::string_view catalogueReply)
{
    // Positions count from 1. The quoted reply "A.07.20" gives A.07.20 without its quotes, then
    // the letter A and the rest 07.20, which splits into 07 and 20.
    const std::string revision = mid(catalogueReply, 2, 7);
    const std::string letter = mid(revision, 1, 1);
    const std::string rest = mid(revision, 3);
    return letter + "_" + mid(rest, 1, 2) + "_" + mid(rest, 4);
}

void RestartTestSet(instrument::clsGPIB& gpib)
{
    gpib.cmdInBatch(kTestSet, "pl13:inst:reboot");
}

clsTA_Switch::clsTA_Switch(instrument::clsGPIB& gpib, platform::Prompter& prompter)
    : gpib_(gpib), prompter_(prompter)
{
}

std::string clsTA_Switch::TA_App_Desc(std::string_view model) const
{
    return instrument::TA_App_Desc(model);
}

std::string clsTA_Switch::GetTARev(const std::string& name)
{
    return RevisionFolder(gpib_.Query(kTestSet, "SYST:APPL:CAT:REV? '" + name + "'"));
}

std::string clsTA_Switch::ActiveModel()
{
    // Starting at the second character skips the opening quote; six characters hold a model such
    // as K3103B.
    return platform::trim(mid(gpib_.Query(kTestSet, "syst:curr:ta:mod?"), 2, 6));
}

bool clsTA_Switch::fail()
{
    // Returns false so that a failing step can tell the user and leave in one statement.
    prompter_.tell({}, "New Test Application did not switch correctly.");
    return false;
}

bool clsTA_Switch::TA_switch(std::string_view model)
{
    const std::string wanted = platform::trim(model);
    if (ActiveModel() == wanted)
        return true;

    const std::string folder = GetTARev(TA_App_Desc(wanted));
    const std::string selection = gpib_.Query(
        kTestSet, "PL13:STAT:MISC:STAT:SEL:TA? '/ide0/TAS/" + wanted + "/" + folder + "/RELEASE.CFG'");
    // A nonzero answer ends the switch before the reboot, with the instrument record untouched.
    if (platform::parseInteger(selection) != 0)
        return fail();

    RestartTestSet(gpib_);
    // Until it is seen back, the test set runs no application the program knows of.
    gpib_.ForgetTestApplication();
    const std::string name = TA_App_Desc(wanted);
    gpib_.WaitForRestart(kTestSet, kRebootWaitMs, "The test set is restarting with " + name);
    const std::optional<std::string> reply = modelWhenBack(name);
    if (!reply)
        return fail();
    // Read before the models are compared, so that the record is also renewed when the wrong
    // application came back.
    gpib_.ReadTestApplication();
    if (platform::trim(mid(*reply, 2, 6)) != wanted)
        return fail();
    return true;
}

std::optional<std::string> clsTA_Switch::modelWhenBack(const std::string& name)
{
    for (;;) {
        std::optional<std::string> reply = gpib_.AskUntilAnswered(kTestSet, "syst:curr:ta:mod?", kLateRestartMs,
                                                                  "The test set is still restarting with " + name);
        if (reply)
            return reply;
        const platform::Answer answer = prompter_.ask(
            {"Question",
             "The test set has not come back with the " + name + " application " +
                 std::to_string((kRebootWaitMs + kLateRestartMs) / 60000) +
                 " minutes after its restart began.\r\n\r\nWait " + std::to_string(kLateRestartMs / 1000) +
                 " s more for it? (No: stop waiting; the application is not switched.)",
             platform::Buttons::YesNo});
        // An answer other than Yes gives up; TA_switch then fails without reading the record
        // again.
        if (answer != platform::Answer::Yes)
            return std::nullopt;
    }
}

}  // namespace shell
