#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace instrument {

// A test application model the program knows: its name and the oldest revision that has the
// diagnostic self test.
struct TestApplicationModel {
    std::string_view model;
    std::string_view name;
    std::string_view minimumSelfDiagRevision;
};

// The model's entry, looked up by its first five characters exactly; nothing when unknown.
const TestApplicationModel* FindTestApplication(std::string_view model);

// The application's name, "" for a model not in the table.
std::string TA_App_Desc(std::string_view model);

}  // namespace instrument
