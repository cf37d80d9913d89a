#include "linkwright_day.h"

#include "platform/text.h"
#include "shell/ui/frm_choices.h"
#include "sim/signal_generator.h"
#include "shell/ui/uc_status_label.h"
#include "sourcecal/ui/frm_cal_setup.h"
#include "sourcecal/ui/frm_control_panel.h"
#include "sourcecal/ui/frm_results.h"

#include <QLabel>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace journey {
namespace {

using platform::Answer;
using shell::ChoiceBox;

std::string text(const QLabel* label)
{
    return label->text().toStdString();
}

bool selectorWaiting(LinkwrightOnBench& lw)
{
    return lw.selector().isVisible() && lw.selector().cmdBegin()->isEnabled() && QApplication::activeModalWidget() == nullptr;
}

template <typename Window>
bool modalUp()
{
    return qobject_cast<Window*>(QApplication::activeModalWidget()) != nullptr;
}

sourcecal::frmControlPanel* panelWaiting()
{
    sourcecal::frmControlPanel* panel = OnScreen<sourcecal::frmControlPanel>();
    return panel != nullptr && panel->cmdCal()->isEnabled() && QApplication::activeModalWidget() == nullptr ? panel
                                                                                                            : nullptr;
}

// Opens the control panel from the selector, as the engineer does for a calibration or a check.
void openThePanel(Engineer& e, LinkwrightOnBench& lw)
{
    e.then("tick Run Source Cal", [&lw] { return selectorWaiting(lw); },
           [&lw] { lw.selector().box(ChoiceBox::SrcCal)->click(); });
    e.then("press Begin Testing", [&lw] { return selectorWaiting(lw); }, [&lw] { lw.selector().cmdBegin()->click(); });
    e.check("the control panel is up, RF Source 1 at RF IN/OUT chosen", [&lw] {
        EXPECT_FALSE(lw.selector().isVisible());
    });
}

void confirmTheCabling(Engineer& e)
{
    e.then("confirm the cabling", [] { return modalUp<sourcecal::frmCalSetup>(); }, [] {
        auto* cabling = qobject_cast<sourcecal::frmCalSetup*>(QApplication::activeModalWidget());
        EXPECT_EQ(cabling->windowTitle(), "Setup Instructions");
        cabling->cmdOK()->click();
    });
}

void calibrateAndStore(Engineer& e, LinkwrightOnBench& lw)
{
    openThePanel(e, lw);
    e.then("press Calibrate", [] { return panelWaiting() != nullptr; }, [] {
        sourcecal::frmControlPanel* panel = panelWaiting();
        EXPECT_EQ(panel->windowTitle(), "RF Source Calibration");
        EXPECT_TRUE(panel->optSources(0)->isChecked());
        EXPECT_TRUE(panel->optPort(0)->isChecked());
        panel->cmdCal()->click();
    });
    confirmTheCabling(e);
    e.answer("Question: Do you want to permanently store the new Cal Factors?", Answer::Yes, [] {
        // The check's verdict is in front of the engineer when the question comes.
        auto* results = OnScreen<sourcecal::frmResults>();
        ASSERT_NE(results, nullptr);
        EXPECT_EQ(results->windowTitle(), "Checking the Cal Factors with the power meter");
        const std::string end = text(results->lblRunEnd());
        EXPECT_EQ(end.rfind("Calibration of RF Source 1, RF IN/OUT: PASS. The check after the new factors measured 28 "
                            "points",
                            0),
                  0u)
            << end;
        EXPECT_NE(end.find("Record: user/data/Calibration records/US44010123/"), std::string::npos) << end;
    });
    e.answer("Notification: Calibration factors are now stored.", Answer::Ok);
    e.check("the selector says how the calibration ended", [&lw] {
        EXPECT_TRUE(lw.selector().isVisible());
        const std::string ends = text(lw.selector().lblRunEnds());
        EXPECT_EQ(ends.rfind("Calibration of RF Source 1, RF IN/OUT: PASS.", 0), 0u) << ends;
        EXPECT_NE(ends.find("The new factors are stored in the test set."), std::string::npos) << ends;
        EXPECT_EQ(text(lw.selector().statusLabel()->lblStatus()), "Ready");
    });
}

}  // namespace

std::string TheBenchAsItIs(LinkwrightOnBench& lw)
{
    const sim::SignalModel& model = lw.bench().signalModel();
    const sim::LoopbackLatches& latches = model.loopbackLatches();
    std::string text = "application " + lw.testSet().activeTestApplication().model + "\n" +
                       "user correction " + (lw.testSet().userCorrection() ? "on" : "off") + "\n" + "routing " +
                       (model.routing() == sim::TestSetPort::RfOutOnly ? "RF OUT ONLY" : "RF IN/OUT") + "\n" +
                       "loopback latches " + std::to_string(latches.source1Path) + std::to_string(latches.source2Path) +
                       std::to_string(latches.loopback) + "\n";
    for (int number : {1, 2}) {
        const sim::TestSetSource& source = model.source(number);
        text += "RF Source " + std::to_string(number) + (source.on ? " on" : " off") + ", correction " +
                (source.levelCorrection ? "on" : "off") + ", IQ " + (source.iqModulation ? "on" : "off") + ", " +
                platform::formatFixed(source.levelDbm, 2) + " dBm at " + platform::formatFixed(source.frequencyHz / 1e6, 3) +
                " MHz\n";
    }
    const auto& generator = dynamic_cast<const sim::SignalGenerator&>(*lw.bench().find("GPIB0::19::INSTR"));
    text += std::string("generator output ") + (generator.outputOn() ? "on" : "off") + "\n";
    return text;
}

void ScriptTheDay(Engineer& e, LinkwrightOnBench& lw)
{
    calibrateAndStore(e, lw);
}

}  // namespace journey
