#pragma once

#include "platform/automation/OleVariant.h"

#include <cstdint>

// The office suite's automation server, registered under "com.sun.star.ServiceManager": a headless
// LibreOffice driven over UNO with every call late-bound by name.
namespace office {

// Starts the office (or joins the one this program already runs) and returns its service manager.
// Raises AutomationError when the office is not installed or does not start.
OleVariant createServiceManager();

// Starts this program's office process now and returns at once (the start takes about a second), so
// that the next createServiceManager finds it ready, or waits for its start instead of starting a
// second one. The office belongs to this program alone and dies with it (also when it is killed); one
// that died while idle is replaced by the next createServiceManager. Does nothing when this program's
// office already runs or is starting. False when nothing could be started (the next
// createServiceManager then reports why).
bool startInBackground();

// Whether an office left with no document open keeps running for the next command (the program sets
// this; tools and tests end their office with their last document, the default).
void setKeepIdle(bool keep);
bool keepsIdle();

// Holds this program's running office, idle, for the next createServiceManager, as an office started
// in the background is held: the next command finds it ready. It still never outlives the program.
// False when this program runs no office (or keeping it is off).
bool holdIdle();

// Ends an office held idle (or started in the background and not yet taken), the orderly way.
void endIdle();

// The process id of this program's running or starting office, or -1.
qint64 processId();

// The office's user profile folder. Each running program has one of its own that no other program
// uses: by default the first free slot "<base>-1", "<base>-2", ... held locked until the program ends,
// where the base is the environment variable MTIMPORT_OFFICE_PROFILE when set, else "mtimport/
// office-profile" under the user's cache folder. A folder set here is used as it is (tests give each
// run a temporary one).
QString profileFolder();
void setProfileFolder(const QString& folder);

// The office binary that is started (soffice.bin of the system's LibreOffice unless set otherwise).
QString programPath();
void setProgramPath(const QString& path);

// Time limits: a call into the office (default 60 s) and the start of the office up to a usable desktop
// (default 30 s). An office that exceeds one is killed; the call fails with ErrorKind::OfficeHung (a call)
// or OfficeNotStarted (the start), and the next server starts a new office. 0 restores the default.
void setCallTimeout(int milliseconds);
int callTimeout();
void setStartTimeout(int milliseconds);
int startTimeout();

// The UNO URL at which this program's running office accepts connections (empty when none runs), for
// measuring tools that compare typed calls with late-bound ones on the same office.
QString connectionUrl();

// Remote calls made to the office so far, for measuring the cost of late binding.
uint64_t roundTrips();

// Number of office processes this program has started that are still running.
int runningOffices();

} // namespace office
