// The libFuzzer entry of every parser target: LINKWRIGHT_FUZZ_TARGET names the one to fuzz
// (make fuzz runs each in turn), and LINKWRIGHT_FUZZ_SEED_DIR, when set, receives the delivered
// files the target reads before the fuzzer reads its corpus from there.
#include "fuzz_targets.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const fuzzing::FuzzTarget& chosenTarget()
{
    static const fuzzing::FuzzTarget* target = [] {
        const char* name = std::getenv("LINKWRIGHT_FUZZ_TARGET");
        const fuzzing::FuzzTarget* found = name != nullptr ? fuzzing::FindFuzzTarget(name) : nullptr;
        if (found == nullptr) {
            std::fprintf(stderr, "Set LINKWRIGHT_FUZZ_TARGET to one of:");
            for (const fuzzing::FuzzTarget& each : fuzzing::FuzzTargets())
                std::fprintf(stderr, " %s", each.name);
            std::fprintf(stderr, "\n");
            std::exit(2);
        }
        return found;
    }();
    return *target;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const fuzzing::FuzzTarget& target = chosenTarget();
    if (const char* seeds = std::getenv("LINKWRIGHT_FUZZ_SEED_DIR")) {
        int n = 0;
        for (const std::filesystem::path& file : target.deliveredSeeds)
            std::filesystem::copy_file(file, std::filesystem::path(seeds) / ("delivered-" + std::to_string(n++)),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    chosenTarget().run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
