#pragma once
// Names each instance of a parameterised test after its case's `name` field.

#include <gtest/gtest.h>

#include <string>

namespace ravelt::tests {

struct CaseName {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param>& param) const {
        return param.param.name;
    }
};

}  // namespace ravelt::tests
