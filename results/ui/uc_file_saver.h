#pragma once

#include "platform/clock.h"
#include "platform/prompter.h"

#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>

namespace shell {
class IndicatorLamp;
}

namespace results {

// Saves reports as numbered files in the data folder; its lamp is green while it saves.
class ucFileSaver : public QWidget {
    Q_OBJECT
public:
    ucFileSaver(platform::Prompter& prompter, platform::Clock& clock, std::filesystem::path dataFolder,
                QWidget* parent = nullptr);

    // Saves the report under the serial number (the factory CSV in the factory mode) and returns
    // the file written. A failure is told to the user, naming the file; the caller keeps the
    // report, and nothing is returned.
    std::optional<std::filesystem::path> SaveFile(const std::string& text, const std::string& serial,
                                                  bool factoryFeatures);

    shell::IndicatorLamp* lamp() const { return shp_; }

private:
    platform::Prompter& prompter_;
    platform::Clock& clock_;
    std::filesystem::path dataFolder_;
    shell::IndicatorLamp* shp_;
};

}  // namespace results
