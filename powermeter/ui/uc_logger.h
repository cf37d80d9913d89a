#pragma once

#include "powermeter/pass_fail_log.h"

#include <QWidget>

namespace shell {
class IndicatorLamp;
}

namespace powermeter {

// The pass/fail log's control on the verification window: "Logging" and a lamp that is green
// while the log is on.
class ucLogger : public QWidget {
    Q_OBJECT
public:
    explicit ucLogger(PassFailLog& log, QWidget* parent = nullptr);

    bool LogOn() const { return log_.LogOn(); }
    // Switching on reads the log file again.
    void setLogOn(bool on);

    shell::IndicatorLamp* lamp() const { return shp1_; }

private:
    PassFailLog& log_;
    shell::IndicatorLamp* shp1_;
};

}  // namespace powermeter
