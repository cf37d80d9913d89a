#pragma once

#include "results/ui/frm_viewer.h"

#include <QDialog>

#include <filesystem>
#include <string>

class QListWidget;
class QLabel;

namespace results {

// The file selector: the saved reports of the data folder, a star marking the converted ones,
// each with when it was written and which flow wrote it; a click opens the report in the viewer.
class frmPwrMtrResults : public QDialog {
    Q_OBJECT
public:
    frmPwrMtrResults(frmViewer::Services services, std::filesystem::path dataFolder, QWidget* parent = nullptr);

    QListWidget* lst1() const { return lst1_; }
    // The entry of list row `row` as the viewer takes it: the file name, a star when converted.
    std::string entry(int row) const;
    // Opens the viewer on list entry `row`; it stays open beside the selector.
    frmViewer* openViewer(int row);
    void RefreshFileList();

private:
    frmViewer::Services services_;
    std::filesystem::path dataFolder_;
    QListWidget* lst1_;
};

}  // namespace results
