/*
 * Lays out a temporary program folder and user folder and makes their parent the working folder
 * until destruction.
 */
#include "delivered_program.h"

#include "test_bench.h"

namespace journey {

namespace fs = std::filesystem;

DeliveredProgram::DeliveredProgram() : program_(root_.path() / "program"), previousFolder_(fs::current_path())
{
    fs::copy(testing_support::runtimeDataFolder(), program_, fs::copy_options::recursive);
    testing_support::ReplaceInFile(program_ / "SimBench.ini", "Seed = 1\n",
                                   "Seed = " + std::to_string(testing_support::BenchSeed()) + "\n");
    testing_support::ReplaceInFile(program_ / "SimBench.ini", "TranscriptLimit = 2000\n", "TranscriptLimit = 0\n");
    // Must precede the next line, because UserFolder() is relative.
    fs::current_path(root_.path());
    fs::create_directory(UserFolder());
}

DeliveredProgram::~DeliveredProgram()
{
    // The error_code overload keeps the destructor from throwing; root_ is destroyed only after
    // this body.
    std::error_code ignored;
    fs::current_path(previousFolder_, ignored);
}

}  // namespace journey
