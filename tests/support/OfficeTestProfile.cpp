#include "OfficeTestProfile.h"

#include "platform/automation/uno/OfficeServer.h"

void TemporaryOfficeProfile::SetUp() {
    profile_ = std::make_unique<TempFolder>();
    office::setProfileFolder(profile_->file(QStringLiteral("profile")));
}

void TemporaryOfficeProfile::TearDown() {
    EXPECT_EQ(office::runningOffices(), 0);
}
