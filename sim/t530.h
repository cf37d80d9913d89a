#pragma once

#include "sim/sim_instrument.h"

#include <string>
#include <vector>

namespace sim {

// A test application installed in the test set's catalogue.
struct InstalledTestApplication {
    std::string model;     // with its letter suffix, e.g. "K3103B"
    std::string revision;  // e.g. "A.07.20"
    std::string name;      // e.g. "CDMA 2000 Mobile Test"
};

struct T530Config {
    std::string identity = "Vantor Instruments,T5300A,US44010123,A.10.60";
    std::string options = "002 RF Source 2,003 Omniloop";
    std::string rfInterfacePart = "5063061811";
    std::string rfInterfaceSerial = "US412300123456";
    int hardwareIndex = 9;
    int firmwareLevel = 9;
    std::vector<std::string> calibrationFiles;
    std::vector<InstalledTestApplication> testApplications;
    std::string activeTestApplication;  // model with suffix; must be installed
    std::int64_t rebootMs = 90000;
};

// The T530 test set: its identity, RF interface module, calibration file catalogue and test
// application catalogue. Selecting an application and rebooting really changes the active one;
// while it reboots the test set is off the bus.
class T530 : public SimInstrument {
public:
    T530(const platform::Clock& clock, T530Config config);

    bool onBus() const override;
    const InstalledTestApplication& activeTestApplication() const;
    const T530Config& config() const { return config_; }
    int reboots() const { return reboots_; }

protected:
    bool dispatch(const Command& command) override;

private:
    void options(const Command&);
    void partNumber(const Command&);
    void serialNumber(const Command&);
    void hardwareIndex(const Command&);
    void moduleData(const Command&);
    void calFileCount(const Command&);
    void calFileName(const Command&);
    void currentTestApplication(const Command&);
    void currentRevision(const Command&);
    void catalogueRevision(const Command&);
    void selectTestApplication(const Command&);
    void reboot(const Command&);

    void finishReboot() const;

    T530Config config_;
    mutable std::size_t active_ = 0;
    std::size_t selected_ = 0;
    mutable std::int64_t bootDoneAtMs_ = -1;
    int reboots_ = 0;
};

}  // namespace sim
