#include "instrument/test_set_settings.h"
#include "test_bench.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

struct SettingsBench : testing::Test {
    SettingsBench()
    {
        t.addStandardBench(4);
        t.gpib.Check();
        for (const char* command : {"syst:corr:stat off", "pl13:stat:rfio:rfs:dest s1s2_srcout", "pl13:stat:rfs2:lev:rf on",
                                    "pl13:stat:rfs2:lev:norm:ampl -33", "pl13:stat:rfs2:freq 1500000000",
                                    "pl13:stat:rfs1:lev:sysl:cal off"})
            t.send(kTestSetAddress, command);
        t.prompter.forget();
    }
    TestBench t;
};

// What a flow reads before it begins, both sources of a test set with source 2, and what it sends
// to put them back, the outputs and the user correction last.
TEST_F(SettingsBench, ReadsBothSourcesAndPutsThemBack)
{
    const std::optional<instrument::TestSetSettings> found = instrument::ReadTestSetSettings(t.gpib, true);
    ASSERT_TRUE(found.has_value());
    EXPECT_FALSE(found->userCorrection);
    EXPECT_EQ(found->destination, "S1S2_SRCOUT");
    ASSERT_EQ(found->sources.size(), 2u);
    EXPECT_EQ(found->sources[0], (instrument::SourceSettings{false, false, "-20.00", "+1.00000000E+09"}));
    EXPECT_EQ(found->sources[1], (instrument::SourceSettings{true, true, "-33.00", "+1.50000000E+09"}));
    EXPECT_EQ(instrument::PutBackCommands(*found),
              (std::vector<std::string>{"pl13:stat:rfio:rfs:dest s1s2_srcout", "pl13:stat:rfs1:lev:norm:ampl -20.00",
                                        "pl13:stat:rfs1:freq +1.00000000E+09", "pl13:stat:rfs1:lev:sysl:cal off",
                                        "pl13:stat:rfs2:lev:norm:ampl -33.00", "pl13:stat:rfs2:freq +1.50000000E+09",
                                        "pl13:stat:rfs2:lev:sysl:cal on", "pl13:stat:rfs1:lev:rf off",
                                        "pl13:stat:rfs2:lev:rf on", "syst:corr:stat off"}));
    EXPECT_EQ(instrument::ReadTestSetSettings(t.gpib, false)->sources.size(), 1u);

    t.send(kTestSetAddress, "*rst");
    ASSERT_TRUE(instrument::PutBack(t.gpib, *found));
    EXPECT_EQ(instrument::ReadTestSetSettings(t.gpib, true), found);
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

// A reply that is no setting (a word, a number that is not one, a routing that is more than a
// word, no reply at all) gives nothing to put back, and nothing is shown: a flow goes on without.
TEST_F(SettingsBench, AReplyThatIsNoSettingGivesNothingAndSaysNothing)
{
    struct Case {
        const char* query;
        sim::FaultKind kind;
        const char* reply;
    };
    const Case cases[] = {{"syst:corr:stat?", sim::FaultKind::GivenReply, "2"},
                          {"pl13:stat:rfio:rfs:dest?", sim::FaultKind::GivenReply, "S1S2_RFINOUT;*RST"},
                          {"pl13:stat:rfs2:lev:rf?", sim::FaultKind::NoReply, ""},
                          {"pl13:stat:rfs1:lev:sysl:cal?", sim::FaultKind::GivenReply, "on"},
                          {"pl13:stat:rfs2:lev:norm:ampl?", sim::FaultKind::GivenReply, "nan"},
                          {"pl13:stat:rfs1:freq?", sim::FaultKind::GivenReply, "1 GHz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        t.bench.setFault(kTestSetAddress, {.kind = c.kind, .header = c.query, .times = 1, .text = c.reply});
        EXPECT_EQ(instrument::ReadTestSetSettings(t.gpib, true), std::nullopt);
        EXPECT_TRUE(t.prompter.shown().empty()) << t.prompter.lastText();
        EXPECT_TRUE(t.gpib.Answering(instrument::kTestSet));
        t.bench.clearFaults(kTestSetAddress);
    }
}

}  // namespace
