#pragma once

#include "visa/visa.h"

#include <string>

namespace testing_support {

// A query's reply through any backend, kept to 511 characters; its status in `status` when asked.
inline std::string QueryThrough(visa::Visa& visa, visa::ViSession vi, const std::string& command,
                                visa::ViStatus* status = nullptr)
{
    std::string reply;
    const visa::ViStatus s = visa.queryLine(vi, command, &reply, 512);
    if (status != nullptr)
        *status = s;
    return reply;
}

inline const std::string kServedTestSet = "GPIB0::14::INSTR";
inline const std::string kServedTestSetIdentity = "Vantor Instruments,T5300A,US44010123,A.10.60";
inline const std::string kServedApplication = "TestApplication = K3101A, A.10.60, GSM Mobile Test\n";

// A meter and a test set for the backends' tests to reach over the bus they stand for;
// `testSetExtra` adds lines to the test set's section (faults).
inline std::string ServedBenchText(const std::string& testSetExtra = {})
{
    return "[Bench]\nSeed = 3\nTimeScale = 0.001\nState = bench.state\n"
           "[GPIB0::13::INSTR]\nType = PowerMeter\nIdentity = Vantor Instruments,VP4418,MY41001234,A1.05.00\n"
           "[GPIB0::14::INSTR]\nType = T530\nIdentity = " +
           kServedTestSetIdentity + "\nOptions = 002 RF Source 2,003 Omniloop\n" + kServedApplication + testSetExtra;
}

// One test set whose `*IDN?` and `*OPT?` answers come late, as the faults say.
inline std::string SlowTestSetText(const std::string& faults)
{
    return "[Bench]\nTimeScale = 1\n[GPIB0::14::INSTR]\nType = T530\nIdentity = " + kServedTestSetIdentity + "\n" +
           kServedApplication + "LatencyMs = 0\n" + faults;
}

}  // namespace testing_support
