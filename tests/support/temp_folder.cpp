/*
 * Claims a new folder under a random name, lets write() put files in it and deletes the tree in
 * the destructor.
 */
#include "temp_folder.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace testing_support {

TempFolder::TempFolder()
{
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() /
                               ("linkwright-test-" + std::to_string(seed()));
        // The call returns false when the folder already exists, so another's folder is not taken
        // over and the next number is tried.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempFolder::~TempFolder()
{
    // With an error code remove_all reports failure without throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::write(const std::string& name, const std::string& contents) const
{
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out << contents;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

}  // namespace testing_support
