/*
 * Registers a task that opens a frmRun and holds its caller in a nested event loop until the
 * window is done. Each opening builds a new context, window and loop on the stack, while one
 * shared ProgramState carries its contents over to the next opening.
 */
#include "option003/ui/option003_task.h"

#include "option003/ui/frm_run.h"
#include "results/file_saver.h"
#include "platform/locale_info.h"
#include "platform/system_clock.h"
#include "shell/runner_helpers.h"
#include "shell/ui/runner_widgets.h"

#include <QEventLoop>

#include <memory>

namespace option003 {
namespace {

// What outlives each opening of the window.
struct ProgramState {
    explicit ProgramState(platform::Prompter& prompter) : handler(prompter, factoryFeatures, platform::GetSystemDefaultLCID())
    {
    }
    bool factoryFeatures = false;
    clsResultHandler handler;
    PathLossFactors pathLoss;
    shell::ResultLines resultLines;
};

}  // namespace

void ProvideOption003Task(shell::TaskHost& tasks, Option003TaskServices s)
{
    // The stored task holds a copy of this pointer, so the state outlives this function.
    auto state = std::make_shared<ProgramState>(s.prompter);
    tasks.provide(shell::Task::Option003Runner, [s, state] {
        Opt003Context context{s.gpib,       s.record,     s.prompter, s.clock,
                              state->resultLines, state->handler, state->pathLoss, s.programFolder,
                              platform::GetSystemDefaultLCID(), shell::ReadDecimalSeparator(), {}, {}, {}, {}};
        // Null until the window is constructed; the lambda below refers to this pointer itself, so
        // it sees the later assignment.
        frmRun* self = nullptr;
        frmRun window({{context, s.flags, platform::LocalNow,
                        results::RunRecordSettings{results::DataFolder(s.writableFolder), s.metrology.standards,
                                                   platform::LocalNow, s.metrology.uncertainty}},
                       state->factoryFeatures,
                       {platform::PrintDialogChooser(nullptr),
                        [&self](const std::string& current) { return shell::AskTestComments(self, current); },
                        results::DataFolder(s.writableFolder), s.certificates}});
        self = &window;
        window.Load();
        QEventLoop loop;
        QObject::connect(&window, &frmRun::finished, &loop, &QEventLoop::quit);
        // When Load has already ended the window, a finished() emitted before the connect is lost
        // and exec() would not return.
        if (!window.ended())
            loop.exec();
    });
}

}  // namespace option003
