#pragma once

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <memory>

// The offices of one test executable run in one temporary profile, never the user's, and none may be left
// running when the executable ends. Register it once per executable that starts the office:
//   const auto* const kProfile = ::testing::AddGlobalTestEnvironment(new TemporaryOfficeProfile);
class TemporaryOfficeProfile : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<TempFolder> profile_;
};
