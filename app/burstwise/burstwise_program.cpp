#include "app/burstwise/burstwise_program.h"

#include "burstwise/startup.h"
#include "platform/program_end.h"
#include "platform/system_clock.h"
#include "platform/ui/print_dialog.h"
#include "platform/version_text.h"
#include "results/file_saver.h"

#include <QCoreApplication>

namespace app {

BurstwiseProgram::BurstwiseProgram(const platform::ProgramFolders& folders, platform::Prompter& prompter,
                                   platform::Clock& clock, bool anotherCopyRuns, IoThread ioThread,
                                   std::function<void(QWidget&)> promptOver)
    : folders_(folders),
      prompter_(prompter),
      clock_(clock),
      anotherCopyRuns_(anotherCopyRuns),
      ioThread_(ioThread),
      promptOver_(std::move(promptOver))
{
}

BurstwiseProgram::~BurstwiseProgram() = default;

int BurstwiseProgram::run(const std::function<int()>& eventLoop)
{
    try {
        if (const std::optional<int> ended = start())
            return *ended;
        const int code = eventLoop();
        if (const std::optional<std::string>& error = clock_.unexpectedError())
            return platform::ReportUnexpectedError(prompter_, *error);
        return code;
    } catch (const platform::ProgramEnd& end) {
        return end.exitCode();
    } catch (const std::exception& error) {
        return platform::ReportUnexpectedError(prompter_, error.what());
    }
}

std::optional<int> BurstwiseProgram::start()
{
    splash_.show();
    QCoreApplication::processEvents();
    burstwise::RefuseSecondCopy(anotherCopyRuns_, prompter_);
    settings_ = LoadSettings(folders_, prompter_);
    trace_ = OpenConfiguredTrace(*settings_, folders_.writable);
    visa_ = OpenConfiguredVisa(*settings_, prompter_, clock_, trace_.get(), ioThread_, folders_.writable);
    visaSession_ = std::make_unique<burstwise::clsVisa>(*visa_, prompter_, clock_);
    const std::vector<int> testSets = burstwise::FindTheT530(
        *visaSession_, prompter_, [this](const std::string& status) { splash_.setStatus(status); });

    // The certificate of the run just made, from the record it left; the engineer's name is asked
    // the first time. Its dialogs belong to the window, made next with its own print and save
    // dialogs; both and the sequence are there before the window shows.
    const std::filesystem::path dataFolder = results::DataFolder(folders_.writable);
    window_ = std::make_unique<burstwise::frmDoTest>(burstwise::TestWindowServices{
        prompter_, clock_, {}, {},
        [this, dataFolder] {
            certificates_->printLatest(dataFolder, sequence_->testSet().VantorSerialNumber(),
                                       results::RunKind::Burstwise);
        },
        dataFolder});
    certificates_.emplace(results::CertificateIssuing::Services{prompter_, results::CertificateIssueDialog(window_.get()),
                                                                platform::LocalNow,
                                                                "Burstwise " + platform::ProgramVersionText(),
                                                                settings_->metrology, dataFolder},
                          platform::PrintDialogChooser(window_.get()));
    if (promptOver_)
        promptOver_(*window_);
    sequence_ = std::make_unique<burstwise::TestSequence>(
        burstwise::TestSequenceServices{*visaSession_, prompter_, measurementSettings_,
                                        burstwise::ReadDelayReferences(folders_.readOnly),
                                        platform::GetSystemDefaultLCID(), platform::LocalNow,
                                        results::RunRecordSettings{dataFolder, settings_->metrology.standards,
                                                                   platform::LocalNow,
                                                                   settings_->metrology.uncertainty}},
        *window_);
    for (int number : testSets) {
        // The splash stays until the test window takes its place: a question about the test set
        // never comes with no window of the program on the screen.
        sequence_->prepareForTest(number);
        window_->show();
        splash_.hide();
        const std::optional<burstwise::RunOutcome> outcome = window_->run(*sequence_);
        // Whichever way the run ended, the test set gets its corrections back.
        sequence_->tidyUp();
        if (const std::optional<std::string>& error = clock_.unexpectedError())
            return platform::ReportUnexpectedError(prompter_, *error);
        if (const std::optional<int> code = clock_.endRequested())
            return code;
        if (outcome == burstwise::RunOutcome::Cancelled)
            return 0;
    }
    return std::nullopt;
}

}  // namespace app
