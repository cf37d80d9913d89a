#pragma once

#include <QDialog>

#include <filesystem>

namespace shell {

// The about box: program name, version, description, disclaimer and logo, and where the program
// reads its delivered data (`programFolder`) and keeps what it writes (`dataFolder`).
class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout(const std::filesystem::path& programFolder, const std::filesystem::path& dataFolder,
             QWidget* parent = nullptr);
};

// Opens the about box without waiting for it to close.
void ShowAboutBox(const std::filesystem::path& programFolder, const std::filesystem::path& dataFolder);

}  // namespace shell
