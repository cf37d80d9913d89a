/*
 * Keeps the menu ticks, the run's two flags, the lamps and the "current" items in step. A click on
 * an "all" item runs apply(), which copies both ticks out and ends in refresh().
 */
#include "shell/ui/result_output_items.h"

#include "shell/runner_helpers.h"
#include "shell/ui/indicator_lamp.h"

#include <QAction>
#include <QMenu>

namespace shell {

// The flags are held by reference and must outlive this object, which the menu owns. Flags, lamps
// and enabled states stay untouched until the first apply() or refresh().
ResultOutputItems::ResultOutputItems(QMenu* file, bool& saveAll, bool& printAll, Actions actions)
    : QObject(file),
      saveAllFlag_(saveAll),
      printAllFlag_(printAll),
      actions_(std::move(actions)),
      saveAllLamp_(new IndicatorLamp),
      printAllLamp_(new IndicatorLamp)
{
    // Qt ticks a checkable item before it reports the click: the handlers take its new state.
    saveAll_ = file->addAction("Enable &Save All Results", this, [this] { apply(); });
    saveAll_->setCheckable(true);
    printAll_ = file->addAction("Enable &Print All Results", this, [this] { apply(); });
    printAll_->setCheckable(true);
    saveCurrent_ = file->addAction("Sa&ve Current Results", this, [this] { actions_.saveCurrent(); });
    printCurrent_ = file->addAction("P&rint Current Results", this, [this] { actions_.printCurrent(); });
}

void ResultOutputItems::apply()
{
    saveAllFlag_ = saveAll_->isChecked();
    printAllFlag_ = printAll_->isChecked();
    SetIndicator(*saveAllLamp_, saveAllFlag_);
    SetIndicator(*printAllLamp_, printAllFlag_);
    refresh();
}

void ResultOutputItems::refresh()
{
    const bool report = actions_.haveReport();
    // Saving by hand is off while every result is saved anyway, and also while there is no report.
    saveCurrent_->setEnabled(report && !saveAllFlag_);
    printCurrent_->setEnabled(report && !printAllFlag_);
}

}  // namespace shell
