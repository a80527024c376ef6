#pragma once

#include "platform/database/Engine.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Files of a working folder: the two local tables (each an SQLite file holding one table named "db") and
// the accounting database of the default alias, under the names the database engine opens them by.
inline const QString& kFormatsFileName = Engine::kFormatsFile;
inline const QString& kAnalogFileName = Engine::kAnalogFile;
inline const QString& kAccountingFileName = Engine::kDefaultDatabaseFile;

inline constexpr int kDefaultDemoGoodsCount = 3000;
inline constexpr int kMaxDemoGoodsCount = 10'000'000;

struct WorkingFolderOptions {
    // Also create the accounting database with demonstration data.
    bool demo = false;
    // Size of the demonstration goods catalog; used only with demo.
    int goodsCount = kDefaultDemoGoodsCount;
    // With demo: also the demonstration invoices with their formats and correspondences (DemoInvoices.h).
    // The spreadsheets are written through the office; when it is missing or fails they are left out
    // and a note says so, everything else is still created.
    bool invoices = false;
    // The accounting database on a PostgreSQL server instead of the SQLite file: with demo the demo
    // tables and rows are loaded into it (it must not have them yet), and mtimport.ini is written to
    // point the alias at it (without the password: the program asks for it at start).
    std::optional<AliasSettings> server = std::nullopt;
    // Receives notes for the user (in Russian) about what was left out.
    std::function<void(const QString&)> note = nullptr;
};

// Creates the local tables, empty, in folder (made if missing) and, with options.demo, the demonstration
// accounting database (with options.server loaded into that server, and mtimport.ini written for it) (and
// with options.invoices the demonstration invoices). Refuses, before writing anything, when any of those
// files exists already; a failure leaves the folder as it was. Returns the paths of the files created. Raises
// AppError.
QStringList createWorkingFolder(const QString& folder, const WorkingFolderOptions& options = {});
