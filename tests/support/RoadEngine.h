#pragma once

#include "PostgresServer.h"
#include "WorkingFolder.h"

#include <QString>

// The engine a road test's accounting database is on. The road cases run on SQLite by default and on
// the test process's private PostgreSQL server when the environment variable MTIMPORT_TEST_ENGINE is
// "server" (ctest runs them both ways; see tests/CMakeLists.txt).
enum class TestEngine { Sqlite, Server };

TestEngine roadEngine();
const char* engineName(TestEngine engine);

// The private server of this test process, started at its first use and stopped at exit.
PostgresServer& sharedServer();

// A working folder as mtimport-init makes it, with its accounting database on the engine: on the server
// a fresh database (a name of its own) loaded by the tool, and mtimport.ini written by the tool with the
// password added so that nobody is asked. Raises on failure.
void createRoadFolder(const QString& folder, WorkingFolderOptions options, TestEngine engine);
