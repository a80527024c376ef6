#pragma once

#include "platform/automation/OleVariant.h"

#include <cstdint>

// The office suite's automation server, registered under "com.sun.star.ServiceManager": a headless
// LibreOffice driven over UNO with every call late-bound by name.
namespace office {

// Starts the office (or joins the one this program already runs) and returns its service manager.
// Raises AutomationError when the office is not installed or does not start.
OleVariant createServiceManager();

// The office's user profile folder. Default: the environment variable MTIMPORT_OFFICE_PROFILE when set,
// else one persistent folder per user ("mtimport/office-profile" under the user's cache folder).
// Tests give each run a temporary folder, either way.
QString profileFolder();
void setProfileFolder(const QString& folder);

// The office binary that is started (soffice.bin of the system's LibreOffice unless set otherwise).
QString programPath();
void setProgramPath(const QString& path);

// Remote calls made to the office so far, for measuring the cost of late binding.
uint64_t roundTrips();

// Number of office processes this program has started that are still running.
int runningOffices();

} // namespace office
