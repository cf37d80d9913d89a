#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// Names each case of a table after its `name` field, so a failure says which row broke.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& row) const
    {
        return row.param.name;
    }
};

}  // namespace testing_support
