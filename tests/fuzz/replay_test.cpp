// Every input the fuzzers were ever started from or stopped at, through the same targets in the
// normal build: the delivered files each parser reads, and the committed corpus (tests/fuzz/corpus/
// <target>/), where every input that once crashed a parser stays.
#include "fuzz_targets.h"
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::filesystem::path kCorpus = LINKWRIGHT_FUZZ_CORPUS_DIR;

class FuzzReplay : public testing::TestWithParam<fuzzing::FuzzTarget> {};

TEST_P(FuzzReplay, EveryDeliveredFileAndCorpusInputIsReadWithoutAFault)
{
    const fuzzing::FuzzTarget& target = GetParam();
    std::vector<std::filesystem::path> inputs = target.deliveredSeeds;
    const std::filesystem::path corpus = kCorpus / target.name;
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        inputs.push_back(entry.path());
    ASSERT_FALSE(inputs.empty());
    for (const std::filesystem::path& input : inputs) {
        SCOPED_TRACE(input.string());
        std::string text;
        ASSERT_TRUE(platform::ReadWholeFile(input, &text));
        target.run(text);
    }
}

INSTANTIATE_TEST_SUITE_P(Parsers, FuzzReplay, testing::ValuesIn(fuzzing::FuzzTargets().begin(), fuzzing::FuzzTargets().end()),
                         [](const testing::TestParamInfo<fuzzing::FuzzTarget>& row) { return std::string(row.param.name); });

}  // namespace
