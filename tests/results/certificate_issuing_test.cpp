// How a certificate gets its number: a first is numbered from the register, a second print of the
// same run is a copy of that number, a correction takes a new number naming the one it replaces,
// and without a signatory (or with a wrong password) no number is given. The register survives a
// kill at every step of its writing without ever giving a number twice.
#include "certificate_particulars.h"
#include "platform/scripted_prompter.h"
#include "platform/text_file.h"
#include "results/certificate_issuing.h"
#include "temp_folder.h"
#include "write_step_faults.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using results::CertificateIssue;
using results::IssueAnswers;
using testing_support::TempFolder;
using testing_support::WriteStepFaults;

std::tm decemberFourteenth()
{
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 14;
    return local;
}

// The test laboratory with a second signatory.
platform::MetrologySettings laboratory()
{
    platform::MetrologySettings m = testing_support::TestLaboratory();
    m.laboratory.signatories.push_back({"S. Deputy", "Deputy", platform::HashPassword("deputy", 1000)});
    return m;
}

IssueAnswers authorised()
{
    return testing_support::TestAnswers();
}

struct Issuing {
    explicit Issuing(const std::filesystem::path& data)
        : issuing({prompter,
                   [this](const results::IssueDefaults& d) {
                       defaults.push_back(d);
                       return answers;
                   },
                   decemberFourteenth, "Linkwright B.04.06", laboratory(), data})
    {
    }

    platform::ScriptedPrompter prompter;
    std::optional<IssueAnswers> answers = authorised();
    std::vector<results::IssueDefaults> defaults;  // each time the engineer was asked
    results::CertificateIssuing issuing;
};

results::IssuedCertificate entry(const std::string& run)
{
    return {"", run, "", "2026-12-14", "A. Engineer", {"R. Quality", "QM"}, "", "", "", {}, {}};
}

const results::CertificateSubject kRun{"US44010123/2026-12-13T09:00:00/Source verification", "US44010123", {}};
const results::CertificateSubject kOtherRun{"US44010123/2026-12-13T10:00:00/Source verification", "US44010123", {}};

TEST(CertificateIssuing, FirstCopyCorrectionAndDraft)
{
    TempFolder data;
    Issuing i(data.path());
    const std::optional<CertificateIssue> first = i.issuing.issueFor(kRun);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->number, "000001");
    EXPECT_FALSE(first->copy);
    EXPECT_EQ(first->replaces, "");
    EXPECT_EQ(first->signatory, (results::Signatory{"R. Quality", "Quality manager"}));
    EXPECT_EQ(first->engineer, "A. Engineer");
    EXPECT_EQ(first->customer, "Acme Mobile Ltd");
    EXPECT_EQ(first->issued, "2026-12-14");
    EXPECT_EQ(first->temperatureC, 23.0);
    EXPECT_EQ(first->metrology.laboratory.name, "Bench Lab Ltd");

    // Printed again: the engineer chooses a copy, which carries everything of the first.
    i.prompter.queue(platform::Answer::Yes);
    i.answers.reset();  // not asked again
    const std::optional<CertificateIssue> copy = i.issuing.issueFor(kRun);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->number, "000001");
    EXPECT_TRUE(copy->copy);
    EXPECT_EQ(copy->customer, "Acme Mobile Ltd");
    EXPECT_EQ(copy->signatory, first->signatory);
    EXPECT_NE(i.prompter.lastText().find("Certificate 000001 was issued for this run on 2026-12-14"),
              std::string::npos);
    EXPECT_EQ(i.defaults.size(), 1u);

    // A correction: asked again, starting from the engineer and customer given before.
    i.prompter.queue(platform::Answer::No);
    i.answers = authorised();
    i.answers->customer = "Acme Mobile Limited";
    i.answers->signatory = 1;
    i.answers->password = "deputy";
    const std::optional<CertificateIssue> corrected = i.issuing.issueFor(kRun);
    ASSERT_TRUE(corrected);
    EXPECT_EQ(corrected->number, "000002");
    EXPECT_EQ(corrected->replaces, "000001");
    EXPECT_EQ(corrected->signatory->name, "S. Deputy");
    ASSERT_EQ(i.defaults.size(), 2u);
    EXPECT_EQ(i.defaults[1].engineer, "A. Engineer");
    EXPECT_EQ(i.defaults[1].customer, "Acme Mobile Ltd");
    EXPECT_EQ(i.defaults[1].replaces, "000001");
    ASSERT_EQ(i.defaults[1].signatories.size(), 2u);

    // A copy now is of the correction.
    i.prompter.queue(platform::Answer::Yes);
    EXPECT_EQ(i.issuing.issueFor(kRun)->number, "000002");
    // Cancel prints nothing.
    i.prompter.queue(platform::Answer::Cancel);
    EXPECT_FALSE(i.issuing.issueFor(kRun));

    // Nobody authorises another run: a draft, with no number, and nothing registered.
    i.answers->signatory = -1;
    const std::optional<CertificateIssue> draft = i.issuing.issueFor(kOtherRun);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->number, "");
    EXPECT_FALSE(draft->signatory);
    EXPECT_TRUE(results::CertificateRegister(data.path()).issuedFor(kOtherRun.run).empty());
    // The customer is remembered with the test set's serial number.
    EXPECT_EQ(i.defaults.back().customer, "Acme Mobile Limited");

    const std::vector<results::IssuedCertificate> issued = results::CertificateRegister(data.path()).issuedFor(kRun.run);
    EXPECT_EQ(results::CertificatesText(issued), "000001; 000002 replaces 000001");
}

TEST(CertificateIssuing, AWrongPasswordOrNoEngineerIssuesNothing)
{
    TempFolder data;
    Issuing i(data.path());
    i.answers->password = "Sign-off";
    EXPECT_FALSE(i.issuing.issueFor(kRun));
    EXPECT_EQ(i.prompter.lastText(), "That is not R. Quality's password: the certificate was not issued.");
    i.answers = authorised();
    i.answers->engineer = "  ";
    EXPECT_FALSE(i.issuing.issueFor(kRun));
    i.answers.reset();
    EXPECT_FALSE(i.issuing.issueFor(kRun));
    EXPECT_FALSE(std::filesystem::exists(results::CertificateRegister(data.path()).file()));
    i.answers = authorised();
    EXPECT_EQ(i.issuing.issueFor(kRun)->number, "000001");
}

// A register that cannot be read gives no number: a guess could give one twice.
TEST(CertificateIssuing, ADamagedRegisterGivesNoNumber)
{
    TempFolder data;
    const results::CertificateRegister reg(data.path());
    std::filesystem::create_directories(reg.file().parent_path());
    ASSERT_TRUE(platform::WriteNewFile(reg.file(), R"({"format": 1, "next": "seven", "certificates": []})"));
    Issuing i(data.path());
    EXPECT_FALSE(i.issuing.issueFor(kRun));
    EXPECT_NE(i.prompter.lastText().find("the key \"next\" is not a number"), std::string::npos) << i.prompter.lastText();
    EXPECT_NE(i.prompter.lastText().find("No number can be given safely"), std::string::npos);
}

// Killed at any step of writing the register and then printing (a file written after it), the
// register is whole, every number printed is in it, and the next number is one never printed.
TEST(CertificateRegister, SurvivesAKillAtEveryWriteStepWithoutGivingANumberTwice)
{
    for (int step = 1;; ++step) {
        TempFolder data;
        results::CertificateRegister reg(data.path());
        results::IssuedCertificate earlier = entry("run-0");
        ASSERT_TRUE(reg.issue(earlier));
        const bool killed = WriteStepFaults::KilledAtStep(
            [&reg, &data] {
                results::IssuedCertificate next = entry("run-1");
                if (reg.issue(next))
                    platform::WriteNewFile(data.path() / ("printed-" + next.number), "certificate");
            },
            step);
        const results::CertificateRegister::Contents contents = reg.read();
        EXPECT_EQ(contents.error, "") << "killed at step " << step;
        std::set<std::string> registered;
        for (const results::IssuedCertificate& c : contents.certificates)
            registered.insert(c.number);
        for (const auto& entry : std::filesystem::directory_iterator(data.path())) {
            if (entry.path().filename().string().rfind("printed-", 0) == 0) {
                EXPECT_EQ(registered.count(entry.path().filename().string().substr(8)), 1u) << step;
            }
        }
        results::IssuedCertificate after = entry("run-2");
        ASSERT_TRUE(reg.issue(after)) << step;
        EXPECT_EQ(registered.count(after.number), 0u) << "number " << after.number << " given twice, step " << step;
        EXPECT_FALSE(std::filesystem::exists(data.path() / ("printed-" + after.number))) << step;
        if (!killed)
            break;
    }
}

// A full disk at any step of the register's writing either gives the number with the register
// written, or gives none and leaves the register as it was.
TEST(CertificateRegister, AFullDiskGivesANumberOnlyWithTheRegisterWritten)
{
    for (int step = 1;; ++step) {
        TempFolder data;
        results::CertificateRegister reg(data.path());
        results::IssuedCertificate earlier = entry("run-0");
        ASSERT_TRUE(reg.issue(earlier));
        std::string before;
        ASSERT_TRUE(platform::ReadWholeFile(reg.file(), &before));
        results::IssuedCertificate next = entry("run-1");
        platform::WriteResult written;
        {
            WriteStepFaults faults(step);
            written = reg.issue(next);
            if (!faults.reached())
                break;
        }
        std::string after;
        ASSERT_TRUE(platform::ReadWholeFile(reg.file(), &after));
        EXPECT_EQ(next.number, written ? "000002" : "") << step;
        EXPECT_EQ(after == before, !written) << step;
        if (!written) {
            EXPECT_EQ(written.error.rfind("the certificate register " + reg.file().string() + " could not be written: ", 0),
                      0u)
                << written.error;
        }
        EXPECT_EQ(reg.read().error, "") << step;
    }
}

}  // namespace
