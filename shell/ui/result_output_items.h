#pragma once

#include <QObject>

#include <functional>

class QAction;
class QMenu;

namespace shell {

class IndicatorLamp;

// The report items of a runner's File menu with their lamps. "Enable Save All Results" and
// "Enable Print All Results" tick, light their lamp and set the run's flag; "Save Current
// Results" and "Print Current Results" are enabled only while there is a report and the
// matching "all" item is off.
class ResultOutputItems : public QObject {
public:
    struct Actions {
        std::function<bool()> haveReport;
        std::function<void()> saveCurrent;
        std::function<void()> printCurrent;
    };
    ResultOutputItems(QMenu* file, bool& saveAll, bool& printAll, Actions actions);

    // The lamps the items light; the window places them.
    IndicatorLamp* saveAllLamp() const { return saveAllLamp_; }
    IndicatorLamp* printAllLamp() const { return printAllLamp_; }

    QAction* saveAll() const { return saveAll_; }
    QAction* printAll() const { return printAll_; }
    QAction* saveCurrent() const { return saveCurrent_; }
    QAction* printCurrent() const { return printCurrent_; }

    // Takes the ticks as they stand into the flags and lamps.
    void apply();
    // The "current" items after the report changed.
    void refresh();

private:
    bool& saveAllFlag_;
    bool& printAllFlag_;
    Actions actions_;
    IndicatorLamp* saveAllLamp_;
    IndicatorLamp* printAllLamp_;
    QAction* saveAll_;
    QAction* printAll_;
    QAction* saveCurrent_;
    QAction* printCurrent_;
};

}  // namespace shell
