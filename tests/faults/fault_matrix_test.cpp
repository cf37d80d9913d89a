// Every instrument-driving flow against every kind of bench fault, at its first command, a command
// in the middle of its loop and its last command. A cell holds when the flow ends (no crash, no
// exception but the program's own end), within its normal time plus the fault's time-out and a
// second, leaves the level correction on and no calibration file changed but not stored without
// telling the user, claims no pass the bench's physics deny, and sends nothing the bench rejects.
#include "burstwise_bench.h"
#include "case_name.h"
#include "opt003_bench.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "pm_bench.h"
#include "source_cal_bench.h"
#include "sourcecal/calibration_run.h"
#include "sourcecal/restore.h"
#include "sourcecal/rfio_self_test.h"
#include "sourcecal/verification_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace testing_support;
using sim::FaultKind;
using sourcecal::kRfInOut;
using sourcecal::RunOutcome;

// One flow on its own bench, ready to run.
class FlowDesk {
public:
    virtual ~FlowDesk() = default;
    virtual TestBench& bench() = 0;
    // Runs the flow; true when it tells the engineer it passed. ProgramEnd is the program's own end.
    virtual bool run() = 0;
    // After a pass it claimed, with the faults gone: does the bench's physics agree? `normal` is
    // the same flow's run without a fault.
    virtual void expectPassIsTrue(FlowDesk& normal) = 0;
    // With the faults gone: is the test set left as the flow found it?
    virtual void expectLeftAsFound() {}
    // Whether the flow keeps a backup of a calibration file before it writes it (and offers it
    // back when the write does not finish).
    virtual bool backsUp() const { return false; }
    // The report and log files the flow appends to.
    virtual std::vector<std::filesystem::path> appendedFiles() { return {}; }
};

// Every 300 MHz: the calibration is the same, with a sixth of the bus traffic.
sourcecal::CalFrequencies shortTable()
{
    return {{"300", "350", "400", "700", "1000", "1300", "1600", "1900", "2200", "2500", "2700", "2800"}};
}

struct SourceCalDesk : FlowDesk, SourceCalBench {
    TestBench& bench() override { return t; }
    bool verifies()
    {
        sourcecal::VerificationRun verification(services(), window, folder.path(), [] { return DecemberThirteenth(9, 5, 9); });
        verification.Load();
        return verification.RunVerify(1, kRfInOut) == RunOutcome::Completed && flags.SourceVerifyStatus == "PASS";
    }
    TempFolder folder;
    FakeRunWindow window;
};

struct CheckDesk : SourceCalDesk {
    CheckDesk() { t.addStandardBench(4); }
    bool run() override
    {
        t.gpib.Check();
        return false;
    }
    void expectPassIsTrue(FlowDesk&) override {}
};

// The verification report, appended to by each verification.
std::vector<std::filesystem::path> verificationReport(const TempFolder& folder)
{
    return {folder.path() / "US44010123.txt"};
}

// An uncalibrated source, with the backup on: a pass is true only if a verification after it,
// without faults, passes.
struct CalibrationDesk : SourceCalDesk {
    CalibrationDesk() { addUncalibratedBench(4); }
    bool backsUp() const override { return true; }
    const sourcecal::CalFrequencies table = shortTable();
    bool run() override
    {
        sourcecal::SourceCalServices withBackup = services();
        withBackup.backup = sourcecal::CalBackupSettings{folder.path() / "data", "US44010123",
                                                         [] { return DecemberThirteenth(9, 5, 9); }};
        sourcecal::CalibrationRun calibration(withBackup, window, table);
        return calibration.RunCalibration(1, kRfInOut) == RunOutcome::Completed && !flags.RunAborted;
    }
    void expectPassIsTrue(FlowDesk&) override { EXPECT_TRUE(verifies()) << "the calibration passed a source that does not verify"; }
};

// Source 2's generic files after an Option 002 installation: a restore that says nothing claims
// success, true when the files hold what a restore without faults leaves.
struct RestoreDesk : SourceCalDesk {
    struct NoView : sourcecal::RestoreView {
        void setCaption(const std::string&) override {}
        void addFileLine(const std::string&) override {}
    };
    RestoreDesk() { addStandardBench(4); }
    bool run() override
    {
        sourcecal::CalFileTransfer transfer(t.gpib, t.clock, t.prompter);
        sourcecal::CalibrationFileRestore restore(transfer, t.prompter, t.clock, runtimeDataFolder());
        NoView view;
        restore.Run(view, {.rfio = false, .option002 = true});
        return t.prompter.shown().empty();
    }
    const sim::CalibrationFiles& files()
    {
        return dynamic_cast<const sim::T530&>(*t.bench.find(kTestSetAddress)).calibrationFiles();
    }
    void expectPassIsTrue(FlowDesk& normal) override
    {
        for (const char* name : {"rfsrc2_level_sys_loss", "rfsrc2_aux_level_sys_loss"})
            EXPECT_EQ(files().active(name).rows, dynamic_cast<RestoreDesk&>(normal).files().active(name).rows) << name;
    }
};

// A source that has drifted 3 dB from its calibration: no verification of it may pass.
struct VerificationDesk : SourceCalDesk {
    VerificationDesk()
    {
        addStandardBench(4);
        t.bench.signalModel().truth().setSourceCurve(1, sim::TestSetPort::RfInOut, {.level = 3});
    }
    bool run() override { return verifies(); }
    void expectPassIsTrue(FlowDesk&) override { ADD_FAILURE() << "the verification passed a source 3 dB off"; }
    std::vector<std::filesystem::path> appendedFiles() override { return verificationReport(folder); }
};

// A test set whose RFIO self calibration fails: the self test may never report success.
struct SelfTestDesk : SourceCalDesk {
    SelfTestDesk()
    {
        t.addPowerMeter();
        sim::T530Config config = t530Config(4);
        config.selfCalResult = 1;
        t.addTestSet(config);
        t.addGenerator();
        checked();
    }
    bool run() override
    {
        sourcecal::RfioSelfTest(t.gpib, t.prompter, t.clock, window).Run(sourcecal::SelfTestStart::Login, true, nullptr);
        return t.prompter.lastText() == "RFIO Self Cal was Successful.";
    }
    void expectPassIsTrue(FlowDesk&) override
    {
        ADD_FAILURE() << "the self test reported a failing self calibration as successful";
    }
};

// A healthy bench: a pass is true when every measurement of the pass was made and none failed.
struct PowerMeterDesk : FlowDesk, PmBench {
    TestBench& bench() override { return t; }
    bool run() override
    {
        PmBench::run();
        return flags.PowerMeterVerifyStatus == "PASS";
    }
    void expectPassIsTrue(FlowDesk& normal) override
    {
        EXPECT_EQ(view.failures, 0);
        EXPECT_EQ(view.report.back(), dynamic_cast<PowerMeterDesk&>(normal).view.report.back())
            << "a pass with measurements missing";
    }
    std::vector<std::filesystem::path> appendedFiles() override { return {log.file()}; }
};

// The path loss and the slow detector test of an Option 003 pass: a pass is true when every
// measurement of the normal pass was made and none failed.
struct Option003Desk : FlowDesk, Opt003Bench {
    TestBench& bench() override { return Opt003Bench::bench; }
    bool run() override
    {
        Opt003Bench::run({0, 1});
        return handler.Fail() == 0 && handler.Meas() > 0;
    }
    void expectPassIsTrue(FlowDesk& normal) override
    {
        EXPECT_EQ(handler.Meas(), dynamic_cast<Option003Desk&>(normal).handler.Meas()) << "a pass with measurements missing";
    }
};

// A whole Burstwise run: a pass is true when every row of the normal run is there and passes;
// whichever way the run ends, the test set gets its corrections back.
struct BurstwiseDesk : FlowDesk, SequenceBench {
    TestBench& bench() override { return b.t; }
    bool run() override
    {
        SequenceBench::run();
        return window.verdict == "Pass";
    }
    void expectPassIsTrue(FlowDesk& normal) override
    {
        EXPECT_EQ(gridRows(), dynamic_cast<BurstwiseDesk&>(normal).gridRows()) << "a pass with rows missing or changed";
        EXPECT_TRUE(failingRows().empty());
    }
    // As the test set holds it, also when it left the bus for good.
    void expectLeftAsFound() override { EXPECT_TRUE(b.testSet->userCorrection()); }
};

struct Flow {
    const char* name;
    std::function<std::unique_ptr<FlowDesk>()> make;
    // The command (in lower case) of the loop whose middle matters most (a calibration file's data
    // writes, while the correction is off); by default the middle of the whole run.
    const char* loopHeader = nullptr;
};

template <typename Desk>
Flow flow(const char* name, const char* loopHeader = nullptr)
{
    return {name, [] { return std::make_unique<Desk>(); }, loopHeader};
}

struct FaultVariant {
    const char* name;
    FaultKind kind;
    // The fault's own delay from the session's time-out at the command (0: none).
    std::function<std::int64_t(std::uint32_t timeoutMs)> delay;
    int times = 1;  // 0: for good
};

const std::vector<FaultVariant>& faultVariants()
{
    const auto none = [](std::uint32_t) { return std::int64_t{0}; };
    static const std::vector<FaultVariant> variants = {
        {"NoReply", FaultKind::NoReply, none},
        {"SlowWithinTimeOut", FaultKind::SlowReply, [](std::uint32_t timeout) { return std::int64_t{timeout} / 2; }},
        {"SlowBeyondTimeOut", FaultKind::SlowReply, [](std::uint32_t timeout) { return std::int64_t{timeout} + 1000; }},
        {"LateReply", FaultKind::LateReply, none},
        {"WriteTimeOut", FaultKind::WriteTimeout, none},
        {"GivenReply", FaultKind::GivenReply, none},
        {"CutReply", FaultKind::CutReply, none},
        {"NoLineFeed", FaultKind::NoLineFeed, none},
        {"ErrorQueueEntry", FaultKind::ErrorQueue, none},
        {"Garbage", FaultKind::Garbage, none},
        {"GoneForAWhile", FaultKind::Gone, [](std::uint32_t) { return std::int64_t{5000}; }},
        {"GoneForGood", FaultKind::Gone, none, 0},
        {"PowerCycle", FaultKind::PowerCycle, [](std::uint32_t) { return std::int64_t{10000}; }},
        {"NeverCompletes", FaultKind::NeverCompletes, none},
    };
    return variants;
}

// A command of the flow's normal run, where a fault is put.
struct Point {
    std::string resource;
    std::string header;
    int nth;
    std::uint32_t timeoutMs;
};

struct Cell {
    Flow flow;
    int point;  // 0 first, 1 middle, 2 last
};

struct Reference {
    std::unique_ptr<FlowDesk> desk;
    std::vector<Point> points;  // first, middle, last
    std::int64_t durationMs;
    std::uint32_t longestTimeoutMs = 0;
    std::size_t cellsWritten = 0;
};

// The calibration file cells the test set took during the run.
std::size_t cellsWritten(TestBench& t)
{
    std::size_t cells = 0;
    for (const sim::BusEvent& event : t.bench.transcript().events()) {
        if (event.kind == sim::BusEvent::Kind::Write && event.status == visa::VI_SUCCESS &&
            platform::toLower(event.text).rfind("pl13:cal:data ", 0) == 0)
            ++cells;
    }
    return cells;
}

std::string headerOf(const std::string& message)
{
    return message.substr(0, message.find_first_of(" \n"));
}

Reference referenceRun(const Flow& flow)
{
    std::unique_ptr<FlowDesk> desk = flow.make();
    TestBench& t = desk->bench();
    const std::int64_t start = t.clock.nowMs();
    bool claimedPass = false;
    try {
        claimedPass = desk->run();
    } catch (const platform::ProgramEnd&) {
    }
    Reference reference{std::move(desk), {}, t.clock.nowMs() - start, 0, cellsWritten(t)};
    std::vector<Point> writes;
    std::map<std::pair<std::string, std::string>, int> seen;
    for (const sim::BusEvent& event : t.bench.transcript().events()) {
        reference.longestTimeoutMs = std::max(reference.longestTimeoutMs, event.timeoutMs);
        if (event.kind != sim::BusEvent::Kind::Write)
            continue;
        const std::string header = headerOf(event.text);
        writes.push_back({event.resource, header, ++seen[{event.resource, header}], event.timeoutMs});
    }
    std::vector<Point> loop;
    for (const Point& write : writes) {
        if (flow.loopHeader != nullptr && platform::toLower(write.header) == flow.loopHeader)
            loop.push_back(write);
    }
    if (loop.empty())
        loop = writes;
    if (!writes.empty())
        reference.points = {writes.front(), loop[loop.size() / 2], writes.back()};
    // The judge of the faulted runs' passes holds for the normal one too: a flow whose bench must
    // fail it (a source 3 dB off, a failing self calibration) fails without faults.
    if (claimedPass)
        reference.desk->expectPassIsTrue(*reference.desk);
    return reference;
}

class FaultMatrix : public testing::TestWithParam<Cell> {};

const char* const kPointNames[] = {"first command", "middle of its loop", "last command"};

// The cells that cannot hold, and why. The test set is off the bus while a calibration or a
// restore writes a file with the correction off: the run stops, and the commands that would switch the
// correction back on cannot reach it (the engineer is shown each command that failed).
const char* byDesign(const Cell& cell, const FaultVariant& variant)
{
    const std::string flowName = cell.flow.name;
    const std::string name = variant.name;
    if ((flowName == "SourceCalibration" || flowName == "Restore") && cell.point == 1 &&
        (name == "GoneForAWhile" || name == "GoneForGood"))
        return "the test set is off the bus when the run would switch its correction back on";
    return nullptr;
}

void PrintTo(const Cell& cell, std::ostream* out)
{
    *out << cell.flow.name << " at the " << kPointNames[cell.point];
}

// What the whole matrix ran and held, for the README.
int cellsRun = 0;
std::vector<std::string> notHeld;

class MatrixSummary : public testing::Environment {
public:
    void TearDown() override
    {
        std::printf("[ MATRIX   ] %d cells run, %d held", cellsRun, cellsRun - static_cast<int>(notHeld.size()));
        for (const std::string& cell : notHeld)
            std::printf("; cannot hold by design: %s", cell.c_str());
        std::printf("\n");
    }
};
const testing::Environment* const kSummary = testing::AddGlobalTestEnvironment(new MatrixSummary);

TEST_P(FaultMatrix, EveryFaultKindHolds)
{
    const Cell cell = GetParam();
    const Reference reference = referenceRun(cell.flow);
    ASSERT_EQ(reference.points.size(), 3u);
    const Point& point = reference.points[static_cast<std::size_t>(cell.point)];
    for (const FaultVariant& variant : faultVariants()) {
        SCOPED_TRACE(std::string(variant.name) + " at the " + kPointNames[cell.point] + " (" + point.resource + " " +
                     point.header + " #" + std::to_string(point.nth) + ")");
        const std::unique_ptr<FlowDesk> desk = cell.flow.make();
        TestBench& t = desk->bench();
        const std::int64_t delay = variant.delay(point.timeoutMs);
        t.bench.setFault(point.resource, {.kind = variant.kind,
                                          .header = point.header,
                                          .nth = point.nth,
                                          .times = variant.times,
                                          .delayMs = delay,
                                          .text = "9.91E+37"});
        // A flow that would run on for ever is stopped at its next wait, and fails the cell.
        const std::int64_t start = t.clock.nowMs();
        const std::int64_t bound = reference.durationMs + reference.longestTimeoutMs + delay + 1000;
        t.clock.onPump([&t, start] {
            if (t.clock.nowMs() - start > 24 * 3600 * 1000)
                t.clock.requestEnd(99);
        });
        bool claimedPass = false;
        try {
            claimedPass = desk->run();
        } catch (const platform::ProgramEnd&) {
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the flow ended with an exception: " << error.what();
        }
        EXPECT_LE(t.clock.nowMs() - start, bound) << "the flow took far longer than its time-outs";
        t.clock.onPump({});
        t.bench.clearFaults(point.resource);
        t.clock.advance(60000);  // an instrument that went off is back
        t.ask(kTestSetAddress, "syst:sync?");  // and awake, its last store ended
        // As the test set holds it, also when it left the bus for good.
        const bool correctionOn =
            t.bench.signalModel().source(1).levelCorrection && t.bench.signalModel().source(2).levelCorrection;
        const char* const cannotHold = byDesign(cell, variant);
        if (cannotHold == nullptr) {
            EXPECT_TRUE(correctionOn);
            desk->expectLeftAsFound();
        } else {
            notHeld.push_back(std::string(cell.flow.name) + ", " + variant.name + " at the " + kPointNames[cell.point] +
                              ": " + cannotHold);
        }
        // A calibration file is written whole or not at all, or the engineer is told (and, with
        // the backup on, offered the file's previous contents back).
        const std::size_t cells = cellsWritten(t);
        if (cells > 0 && cells < reference.cellsWritten) {
            EXPECT_FALSE(t.prompter.shown().empty())
                << cells << " of the " << reference.cellsWritten << " cells of a calibration file written, nobody told";
            if (desk->backsUp()) {
                EXPECT_TRUE(std::any_of(t.prompter.shown().begin(), t.prompter.shown().end(), [](const auto& shown) {
                    return shown.prompt.text.find("Do you want to write them back") != std::string::npos;
                })) << "a half-written file whose backup was not offered back";
            }
        }
        // Every line of a report or log is whole.
        for (const std::filesystem::path& file : desk->appendedFiles()) {
            std::string text;
            if (platform::ReadWholeFile(file, &text) && !text.empty()) {
                EXPECT_EQ(text.back(), '\n') << file << " ends in a partial line";
            }
        }
        ++cellsRun;
        if (claimedPass)
            desk->expectPassIsTrue(*reference.desk);
        EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
    }
}

std::vector<Cell> cells()
{
    const std::vector<Flow> flows = {flow<CheckDesk>("BusCheck"), flow<RestoreDesk>("Restore", "pl13:cal:data"),
                                     flow<CalibrationDesk>("SourceCalibration", "pl13:cal:data"),
                                     flow<VerificationDesk>("SourceVerification"), flow<SelfTestDesk>("RfioSelfTest"),
                                     flow<PowerMeterDesk>("PowerMeterVerification"), flow<Option003Desk>("Option003Pass"),
                                     flow<BurstwiseDesk>("BurstwiseRun")};
    std::vector<Cell> all;
    for (const Flow& f : flows) {
        for (int point = 0; point < 3; ++point)
            all.push_back({f, point});
    }
    return all;
}

std::string cellName(const testing::TestParamInfo<Cell>& row)
{
    static const char* const kSuffix[] = {"First", "Middle", "Last"};
    return std::string(row.param.flow.name) + "At" + kSuffix[row.param.point];
}

INSTANTIATE_TEST_SUITE_P(Flows, FaultMatrix, testing::ValuesIn(cells()), cellName);

}  // namespace
