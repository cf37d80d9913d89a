#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace fuzzing {

// One reader of outside input, fed a whole input at a time. A target returns normally for every
// input, however malformed: the reader's own "this is wrong" (its result or its documented
// exception) is caught inside; anything else (a crash, a sanitizer report, another exception) is
// a finding.
struct FuzzTarget {
    const char* name;
    void (*run)(std::string_view input);
    // Delivered files the target reads in the programs: the fuzzer's first corpus, replayed by
    // the tests beside the committed findings.
    std::vector<std::filesystem::path> deliveredSeeds;
};

std::span<const FuzzTarget> FuzzTargets();
const FuzzTarget* FindFuzzTarget(std::string_view name);

}  // namespace fuzzing
