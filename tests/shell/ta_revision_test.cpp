/*
 * Checks how the model and revision in the instrument record decide whether the self test is
 * supported and what happens to its box. The record is filled by hand, so no bench is needed.
 */
#include "shell/ta_revision.h"

#include <gtest/gtest.h>

namespace {

using shell::SelfDiagBox;

struct RevisionCase {
    const char* model;
    const char* revision;
    bool supported;
    SelfDiagBox box;
};

class TARevision : public testing::TestWithParam<RevisionCase> {};

TEST_P(TARevision, EnablesTheSelfTestFromTheMinimumRevisionOn)
{
    instrument::InstrumentRecord record;
    record.TAModel = GetParam().model;
    record.TARevNumber = GetParam().revision;
    const shell::TARevisionCheck check = shell::CheckTARevision(record);
    EXPECT_EQ(check.SelfDiagSupported, GetParam().supported);
    EXPECT_EQ(check.box, GetParam().box);
}

// K3101 turns at 10.55: 10.54 is refused and 10.55 accepted. A revision that is too low leaves the
// box as it is, whereas K3199, even at 99.99, and an empty model disable it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TARevision,
    testing::Values(RevisionCase{"K3101", "10.55", true, SelfDiagBox::Enable},
                    RevisionCase{"K3101", "10.60", true, SelfDiagBox::Enable},
                    RevisionCase{"K3101", "10.54", false, SelfDiagBox::KeepAsIs},
                    RevisionCase{"K3101", "09.99", false, SelfDiagBox::KeepAsIs},
                    RevisionCase{"K3111", "00.08", true, SelfDiagBox::Enable},
                    RevisionCase{"K3109", "00.00", false, SelfDiagBox::KeepAsIs},
                    RevisionCase{"K3199", "99.99", false, SelfDiagBox::Disable},
                    RevisionCase{"", "", false, SelfDiagBox::Disable}));

}  // namespace
