// The build's delivery of the runtime files into the program folder, run as a script exactly as the
// configure runs it, on a delivered folder, a program folder and a manifest of the test's own: what
// the engineer changed in the program folder survives the next configure, what the engineer left
// alone follows the delivered files.

#include "command_output.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// A setting at the top of the program folder and a table in one of its folders.
const std::string kFiles[] = {"SimBench.ini", "Scripts/GSMScript.txt"};

// One word to the shell, whatever the path holds but a quote.
std::string shellWord(const fs::path& path) { return "'" + path.string() + "'"; }

std::string contentsOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string asDelivered(const std::string& name) { return name + " as delivered\n"; }
std::string asDeliveredAnew(const std::string& name) { return name + " as delivered anew\n"; }
std::string asEdited(const std::string& name) { return name + " as the engineer edited it\n"; }

// The delivered folder, the program folder and the build tree's manifest, all in the test's folder.
class Delivery {
public:
    Delivery()
    {
        for (const std::string& name : kFiles)
            put(delivered(name), asDelivered(name));
    }

    fs::path delivered(const std::string& name) const { return folder_.path() / "runtime-data" / name; }
    fs::path installed(const std::string& name) const { return folder_.path() / "bin" / name; }

    // What the delivery step printed.
    std::string run() const
    {
        std::string files;
        for (const std::string& name : kFiles)
            files += (files.empty() ? "" : ";") + name;
        return testing_support::CommandOutput(
            shellWord(LINKWRIGHT_CMAKE_COMMAND) + " -DSOURCE_DIR=" + shellWord(folder_.path() / "runtime-data") +
            " -DPROGRAM_DIR=" + shellWord(folder_.path() / "bin") +
            " -DMANIFEST=" + shellWord(folder_.path() / "build" / "delivered-files.sha256") + " " +
            shellWord("-DFILES=" + files) + " -P " + shellWord(LINKWRIGHT_DELIVERY_SCRIPT) + " 2>&1");
    }

private:
    TempFolder folder_;
};

enum class Engineer { LeavesIt, EditsIt, DeletesIt };

struct Case {
    const char* name;
    Engineer engineer;
    bool deliveredChanges;
    std::string (*expected)(const std::string& name);
    bool deliveredBeside;  // the new delivered one beside the engineer's, and the configure says so
};

const Case kCases[] = {
    {"nothing changed", Engineer::LeavesIt, false, asDelivered, false},
    {"the engineer's setting survives", Engineer::EditsIt, false, asEdited, false},
    {"an untouched file follows the delivered one", Engineer::LeavesIt, true, asDeliveredAnew, false},
    {"both changed: the engineer's is kept", Engineer::EditsIt, true, asEdited, true},
    {"a deleted file comes back", Engineer::DeletesIt, false, asDelivered, false},
    {"a deleted file comes back as delivered now", Engineer::DeletesIt, true, asDeliveredAnew, false},
};

TEST(RuntimeFilesDelivery, ASecondConfigureKeepsWhatTheEngineerChanged)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Delivery delivery;
        const std::string first = delivery.run();
        for (const std::string& name : kFiles) {
            ASSERT_EQ(contentsOf(delivery.installed(name)), asDelivered(name)) << first;
            if (c.engineer == Engineer::EditsIt)
                put(delivery.installed(name), asEdited(name));
            if (c.engineer == Engineer::DeletesIt)
                fs::remove(delivery.installed(name));
            if (c.deliveredChanges)
                put(delivery.delivered(name), asDeliveredAnew(name));
        }

        const std::string second = delivery.run();
        EXPECT_EQ(second.find("CMake Error"), std::string::npos) << second;
        EXPECT_EQ(second.find("CMake Warning") != std::string::npos, c.deliveredBeside) << second;
        for (const std::string& name : kFiles) {
            SCOPED_TRACE(name);
            EXPECT_EQ(contentsOf(delivery.installed(name)), c.expected(name));
            const fs::path beside = delivery.installed(name).string() + ".delivered";
            EXPECT_EQ(fs::exists(beside), c.deliveredBeside);
            EXPECT_EQ(second.find(beside.string()) != std::string::npos, c.deliveredBeside) << second;
            if (c.deliveredBeside) {
                EXPECT_EQ(contentsOf(beside), asDeliveredAnew(name));
            }
        }
    }
}

TEST(RuntimeFilesDelivery, SaysOnceThatANewDeliveredFileWasPutBesideTheEngineers)
{
    const Delivery delivery;
    delivery.run();
    put(delivery.installed(kFiles[0]), asEdited(kFiles[0]));
    put(delivery.delivered(kFiles[0]), asDeliveredAnew(kFiles[0]));
    EXPECT_NE(delivery.run().find(kFiles[0] + ".delivered"), std::string::npos);

    EXPECT_EQ(delivery.run(), "");
    EXPECT_EQ(contentsOf(delivery.installed(kFiles[0])), asEdited(kFiles[0]));
}

// A program folder filled before the build remembered what it delivered: a file that differs from
// the delivered one may be the engineer's, so it is kept and the delivered one put beside it.
TEST(RuntimeFilesDelivery, AProgramFolderWithoutManifestKeepsEveryFileThatDiffers)
{
    const Delivery delivery;
    const std::string& edited = kFiles[0];
    const std::string& untouched = kFiles[1];
    put(delivery.installed(edited), asEdited(edited));
    put(delivery.installed(untouched), asDelivered(untouched));

    const std::string said = delivery.run();
    EXPECT_EQ(contentsOf(delivery.installed(edited)), asEdited(edited));
    EXPECT_EQ(contentsOf(delivery.installed(edited).string() + ".delivered"), asDelivered(edited));
    EXPECT_NE(said.find(edited + ".delivered"), std::string::npos) << said;
    EXPECT_EQ(said.find(untouched), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(delivery.installed(untouched).string() + ".delivered"));
}

}  // namespace
