#pragma once

#include "platform/clock.h"
#include "platform/ini_file.h"
#include "sim/sim_bench.h"

#include <filesystem>
#include <memory>

namespace sim {

// Builds a simulated bench from its description file: one section per instrument, named by its
// VISA resource, in bus order:
//
//   [Bench]
//   Seed = 1
//
//   [GPIB0::14::INSTR]
//   Type = T530                     ; T530, PowerMeter, SignalGenerator or Generic
//   Identity = Vantor Instruments,T5300A,US44010123,A.10.60
//   Options = 002 RF Source 2,003 Omniloop
//   HardwareIndex = 9
//   FirmwareLevel = 9
//   CalFile = rfsrc1_aux_level_sys_loss          (one line per file)
//   TestApplication = K3101A, A.10.60, GSM Mobile Test   (one line per application)
//   Active = K3101A
//   Fault = timeout                 ; optional: timeout, write-error, error-queue, garbage, gone
//   FaultOn = syst:err?             ; optional: only messages beginning with this
//   FaultAfter = 3                  ; optional: messages handled normally first
//
// Mistakes throw platform::IniError naming the file and line.
std::unique_ptr<SimBench> buildBench(const platform::IniFile& description, const platform::Clock& clock);
std::unique_ptr<SimBench> loadBench(const std::filesystem::path& path, const platform::Clock& clock);

}  // namespace sim
