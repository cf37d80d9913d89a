#pragma once

#include <QDialog>

#include <filesystem>

namespace shell {

// The about box: program name, version, description, disclaimer and logo.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(const std::filesystem::path& programFolder, QWidget* parent = nullptr);
};

// Opens the about box without waiting for it to close.
void ShowAboutBox(const std::filesystem::path& programFolder);

}  // namespace shell
