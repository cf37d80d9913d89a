#include "powermeter/ui/power_meter_task.h"

#include "platform/locale_info.h"
#include "powermeter/ui/frm_pwr_mtr_run.h"
#include "platform/system_clock.h"
#include "results/file_saver.h"

#include <QEventLoop>
#include <QInputDialog>


namespace powermeter {
namespace {

std::string askComment(QWidget* parent, const std::string& current)
{
    const QString prompt = QString("Enter your comments about the test. ") +
                           "(The comments will persist after the test is run. " +
                           "Clicking Cancel will clear the comments.)";
    bool ok = false;
    const QString text = QInputDialog::getText(parent, "Linkwright", prompt, QLineEdit::Normal,
                                               QString::fromStdString(current), &ok);
    return ok ? text.toStdString() : std::string();
}

}  // namespace

void ProvidePowerMeterTask(shell::TaskHost& tasks, PowerMeterTaskServices s)
{
    tasks.provide(shell::Task::PowerMeterVerification, [s] {
        PassFailLog log(results::DataFolder(s.programFolder));
        std::optional<frmPwrMtrRun::Ending> ending;
        {
            frmPwrMtrRun* self = nullptr;
            frmPwrMtrRun window({{s.gpib, s.record, s.prompter, s.clock, s.flags, log, s.programFolder,
                                  platform::GetSystemDefaultLCID(), platform::LocalNow},
                                 s.selector,
                                 results::PrintDialogChooser(nullptr),
                                 [s] { s.tasks.run(shell::Task::ResultsManager); },
                                 [&self](const std::string& current) { return askComment(self, current); }});
            self = &window;
            window.show();
            if (!window.Load())
                return;
            QEventLoop loop;
            QObject::connect(&window, &frmPwrMtrRun::finished, &loop, &QEventLoop::quit);
            if (!window.ending())  // closed already while it loaded
                loop.exec();
            ending = window.ending();
        }
        if (ending == frmPwrMtrRun::Ending::HandOverToControlPanel)
            s.tasks.run(shell::Task::ControlPanel);
    });
}

}  // namespace powermeter
