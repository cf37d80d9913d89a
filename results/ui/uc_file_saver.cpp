/*
 * Writes a report's text into the data folder through SaveReport, with a lamp lit meanwhile. A
 * failure is told to the user here, so the caller only has to check whether a path came back.
 */
#include "results/ui/uc_file_saver.h"

#include "results/file_saver.h"
#include "shell/runner_helpers.h"
#include "shell/ui/indicator_lamp.h"

#include <QHBoxLayout>

namespace results {

ucFileSaver::ucFileSaver(platform::Prompter& prompter, platform::Clock& clock, std::filesystem::path dataFolder,
                         QWidget* parent)
    : QWidget(parent),
      prompter_(prompter),
      clock_(clock),
      dataFolder_(std::move(dataFolder)),
      shp_(new shell::IndicatorLamp)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shp_);
}

std::optional<std::filesystem::path> ucFileSaver::SaveFile(const std::string& text, const std::string& serial,
                                                           bool factoryFeatures)
{
    shell::SetIndicator(*shp_, true);
    // Lets the lamp be painted; otherwise it would be off again before the event loop next ran.
    clock_.pumpEvents();
    const SaveOutcome outcome = SaveReport(dataFolder_, serial, text, factoryFeatures);
    shell::SetIndicator(*shp_, false);
    if (!outcome.saved) {
        prompter_.tell("Notification", SaveFailureMessage(outcome));
        return std::nullopt;
    }
    return outcome.file;
}

}  // namespace results
