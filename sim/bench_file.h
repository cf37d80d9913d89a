#pragma once

#include "platform/clock.h"
#include "platform/ini_file.h"
#include "sim/sim_bench.h"

#include <filesystem>
#include <memory>

namespace sim {

// Builds a simulated bench from its description file: a [Bench] section with the bench's
// settings, then one section per instrument, named by its VISA resource, in bus order:
//
//   [Bench]
//   Seed = 1                   ; draws the hidden errors and the noise
//   TimeScale = 1              ; instrument durations are multiplied by this (0.1: ten times faster)
//   TranscriptLimit = 2000     ; bus events kept; 0 keeps all
//   State = SimBench.state     ; what the instruments store, beside the bench file (this name by default)
//   CleanState = no            ; yes: start as delivered, whatever the state file says
//   Sensor = as-instructed     ; or rf-in-out, rf-out-only, generator, none
//   SensorCableLoss = 0        ; dB at 1 GHz
//   SourceDrift = 0            ; oddity: dB per minute a source drifts while it is on
//   DeadAttenuatorColumn = 0   ; oddity: the attenuator step of this column (1 to 12) is 3 dB off
//   SensorZeroOffset = 0       ; oddity: an unzeroed sensor adds this many milliwatts
//
//   [GPIB0::14::INSTR]
//   Type = T530                ; T530, PowerMeter, SignalGenerator or Generic
//   Identity = Vantor Instruments,T5300A,US44010123,A.10.60
//   Options, RFInterfacePart, RFInterfaceSerial, HardwareIndex, FirmwareLevel, RebootMs, StoreMs,
//   SelfTestMs, SelfCalMs, SelfTestResult, SelfCalResult (the RFIO self test's codes; 0 passes)
//   CalFileQueries = yes       ; no: firmware that rejects "pl13:cal:file:max:row?" and "pl13:cal:date?"
//   CalFile = rfsrc1_level_sys_loss                      (one line per file)
//   LevelLossData = factory    ; or generic
//   TestApplication = K3101A, A.10.60, GSM Mobile Test   (one line per application)
//   Active = K3101A
//   LatencyMs = 5              ; any instrument
//   Fault = kind=no-reply; on=SYST:ERR?; nth=3; times=1; delay=5000; text=...   (any instrument, any number)
//
// Mistakes throw platform::IniError naming the file and line.
std::unique_ptr<SimBench> buildBench(const platform::IniFile& description, platform::Clock& clock);
// Also keeps the instruments' state in the state file the description names, a relative name
// taken in `stateFolder` (by default the description's own folder).
std::unique_ptr<SimBench> loadBench(const std::filesystem::path& path, platform::Clock& clock,
                                    const std::filesystem::path& stateFolder = {});

}  // namespace sim
