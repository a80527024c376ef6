// The office suite's automation server against the real headless office.
#include "platform/automation/Automation.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/uno/OfficeServer.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// CreateOleObject is given this program identifier to reach the office's service manager. Every
// test here starts from it.
const QString kServiceManager = QStringLiteral("com.sun.star.ServiceManager");

// Processes whose command line mentions the text (the office is started with its profile's path).
int processesMentioning(const QString& text) {
    // Each numeric /proc entry is a process. Its cmdline file holds the arguments separated by NUL
    // bytes, so a plain substring search on the raw bytes finds the path. A process that has ended
    // by the time it is opened is skipped, because open fails.
    int count = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8()))
            ++count;
    }
    return count;
}

// One office for the suite, in a temporary profile, with a hidden new spreadsheet.
class OfficeBridge : public ::testing::Test {
protected:
    // The profile folder must be set before the first CreateOleObject, because that call starts
    // the office with it. LoadComponentFromURL takes the URL, the target frame, search flags 0 and
    // a one-element array of PropertyValue records. Here the only record is Hidden=true, which
    // makes a new spreadsheet with no visible window.
    static void SetUpTestSuite() {
        profile = new TempFolder;
        office::setProfileFolder(profile->file(QStringLiteral("profile")));
        serviceManager = CreateOleObject(kServiceManager);
        desktop = serviceManager.call(QStringLiteral("CreateInstance"),
                                      {QStringLiteral("com.sun.star.frame.Desktop")});
        document = desktop.call(QStringLiteral("LoadComponentFromURL"),
                                {QStringLiteral("private:factory/scalc"), QStringLiteral("_blank"),
                                 int32_t{0}, OleVariant::array({property(QStringLiteral("Hidden"), true)})});
    }
    // The document is closed first, then each reference is dropped. The test expects the office to
    // end when the last reference goes. The profile folder is deleted only after that, while no
    // process still uses it.
    static void TearDownTestSuite() {
        document.call(QStringLiteral("Close"), {true});
        document.clear();
        desktop.clear();
        serviceManager.clear();
        EXPECT_EQ(office::runningOffices(), 0) << "the last reference ends the office";
        delete profile;
    }
    // A PropertyValue record comes from Bridge_GetStruct, and its two fields are set by name.
    static OleVariant property(const QString& name, const OleVariant& value) {
        OleVariant record = serviceManager.call(QStringLiteral("Bridge_GetStruct"),
                                                {QStringLiteral("com.sun.star.beans.PropertyValue")});
        record.put(QStringLiteral("Name"), name);
        record.put(QStringLiteral("Value"), value);
        return record;
    }
    // The new document holds a single sheet, at index 0.
    static OleVariant firstSheet() {
        return document.call(QStringLiteral("GetSheets")).call(QStringLiteral("GetByIndex"), {int32_t{0}});
    }

    // These are shared by every test in the suite. Cell contents and colours persist from test to
    // test, which is why each test uses its own cells (A1, C7, D4, B2).
    static inline TempFolder* profile = nullptr;
    static inline OleVariant serviceManager;
    static inline OleVariant desktop;
    static inline OleVariant document;
};

// Method and property names are matched without regard to case. A property can also be read
// through call. Frames counts at least 1 because the suite's hidden document is open.
TEST_F(OfficeBridge, NamesMatchWithoutRegardToCase) {
    const OleVariant sheet =
        document.call(QStringLiteral("GETSHEETS")).call(QStringLiteral("getbyindex"), {int32_t{0}});
    const OleVariant cell = sheet.call(QStringLiteral("getCELLrangeBYname"), {QStringLiteral("a1")});
    cell.call(QStringLiteral("setstring"), {QStringLiteral("Сметана")});
    EXPECT_EQ(cell.call(QStringLiteral("GetString")).toString(), QStringLiteral("Сметана"));
    // The colour put through one spelling of the property name is read back unchanged through two
    // others.
    cell.put(QStringLiteral("cellbackcolor"), int32_t{0xA6CAF0});
    EXPECT_EQ(cell.get(QStringLiteral("CELLBACKCOLOR")).toInt(), 0xA6CAF0);
    EXPECT_EQ(cell.call(QStringLiteral("CellBackColor")).toInt(), 0xA6CAF0) << "a property read as a method";
    EXPECT_GE(desktop.call(QStringLiteral("Frames")).call(QStringLiteral("Count")).toInt(), 1);
}

// Field names of the record match without regard to case, and an unknown field throws. A type name
// that does not exist throws, and so does one that names an interface rather than a struct.
TEST_F(OfficeBridge, BridgeGetStructMakesAStructByTypeName) {
    OleVariant record = serviceManager.call(QStringLiteral("bridge_getstruct"),
                                            {QStringLiteral("com.sun.star.beans.PropertyValue")});
    ASSERT_TRUE(record.isDispatch());
    record.put(QStringLiteral("name"), QStringLiteral("Hidden"));
    record.put(QStringLiteral("VALUE"), true);
    EXPECT_EQ(record.get(QStringLiteral("Name")).toString(), "Hidden");
    EXPECT_TRUE(record.call(QStringLiteral("Value")).toBool());
    EXPECT_THROW(record.put(QStringLiteral("NoSuchField"), 1.0), AutomationError);
    for (const char* notAStruct : {"com.sun.star.beans.NoSuchThing", "com.sun.star.frame.XDesktop"})
        EXPECT_THROW(
            serviceManager.call(QStringLiteral("Bridge_GetStruct"), {QString::fromLatin1(notAStruct)}),
            AutomationError)
            << notAStruct;
}

// Results are converted by kind. A sequence of names becomes an array, one per sheet in the new
// document. A struct such as a cell address becomes a dispatch object with readable fields.
TEST_F(OfficeBridge, ObjectsStructsAndArraysComeBackAsAutomationValues) {
    const OleVariant names =
        document.call(QStringLiteral("GetSheets")).call(QStringLiteral("GetElementNames"));
    ASSERT_TRUE(names.isArray());
    ASSERT_EQ(names.elements().size(), 1);
    EXPECT_FALSE(names.elements()[0].toString().isEmpty());

    const OleVariant cell = firstSheet().call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("C7")});
    const OleVariant address = cell.call(QStringLiteral("GetCellAddress"));
    ASSERT_TRUE(address.isDispatch());
    // Column and row are zero-based. For C7, C is the third column, so the column is 2, and row 7
    // becomes 6.
    EXPECT_EQ(address.get(QStringLiteral("Column")).toInt(), 2);
    EXPECT_EQ(address.get(QStringLiteral("Row")).toInt(), 6);

    cell.call(QStringLiteral("SetValue"), {2.25});
    EXPECT_EQ(cell.call(QStringLiteral("GetValue")).toDouble(), 2.25);
    // GetString formats the number with a decimal comma, per the regional settings the office runs
    // with.
    EXPECT_EQ(cell.call(QStringLiteral("GetString")).toString(), "2,25") << "Russian regional settings";
    EXPECT_TRUE(cell.call(QStringLiteral("GetError")).type() == OleVariant::Type::Int32);
}

// Each failure must surface as an AutomationError that carries the office's own message rather
// than a generic invocation wrapper. Index 99 is out of range, since the document has one sheet.
TEST_F(OfficeBridge, ErrorsCarryTheOfficesOwnMessage) {
    const OleVariant sheets = document.call(QStringLiteral("GetSheets"));
    try {
        sheets.call(QStringLiteral("GetByIndex"), {int32_t{99}});
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_FALSE(e.text().contains(QStringLiteral("exception occurred during invocation")))
            << qPrintable(e.text());
        EXPECT_FALSE(e.text().contains(QStringLiteral("InvocationTargetException"))) << qPrintable(e.text());
    }
    TempFolder folder;
    try {
        // The file URL points into an empty temporary folder, so the file does not exist and type
        // detection fails.
        desktop.call(QStringLiteral("LoadComponentFromURL"),
                     {QStringLiteral("file://") + folder.file(QStringLiteral("missing.xls")),
                      QStringLiteral("_blank"), int32_t{0},
                      OleVariant::array({property(QStringLiteral("Hidden"), true)})});
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Unsupported URL <file://"))) << qPrintable(e.text());
        EXPECT_TRUE(e.text().contains(QStringLiteral("type detection failed"))) << qPrintable(e.text());
    }
    try {
        sheets.call(QStringLiteral("NoSuchMethod"));
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.text(), "Method 'NoSuchMethod' not supported by automation object");
    }
    // Calling with no argument, or with a string where an index is expected, must also throw.
    EXPECT_THROW(sheets.call(QStringLiteral("GetByIndex")), AutomationError) << "an argument is missing";
    EXPECT_THROW(sheets.call(QStringLiteral("GetByIndex"), {QStringLiteral("nothing")}), AutomationError);
}

// A cell and a range both come back as cell ranges, but only the cell answers GetValue. After
// GetValue fails on the range, the same name must still work on the cell.
TEST_F(OfficeBridge, ANameResolvedForOneKindOfObjectIsResolvedAgainForAnother) {
    // Cells and ranges both come back as cell ranges; only a cell has a value.
    const OleVariant sheet = firstSheet();
    const OleVariant cell = sheet.call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("D4")});
    const OleVariant range = sheet.call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("D4:E5")});
    cell.call(QStringLiteral("SetValue"), {3.0});
    EXPECT_EQ(cell.call(QStringLiteral("GetValue")).toDouble(), 3.0);
    try {
        range.call(QStringLiteral("GetValue"));
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.text(), "Method 'GetValue' not supported by automation object");
    }
    EXPECT_EQ(cell.call(QStringLiteral("GetValue")).toDouble(), 3.0);
    // D4 lies inside D4:E5, so the colour put on the range shows on the cell.
    range.put(QStringLiteral("CellBackColor"), int32_t{0x00FF00});
    EXPECT_EQ(cell.get(QStringLiteral("CellBackColor")).toInt(), 0x00FF00);
}

// The first chain resolves each name. The second must cost exactly one round trip per step:
// GetSheets, GetByIndex, GetCellRangeByName, GetString and the put make five.
TEST_F(OfficeBridge, ARepeatedLateBoundCallCostsOneRoundTrip) {
    auto chain = [] {
        const OleVariant cell = document.call(QStringLiteral("GetSheets"))
                                    .call(QStringLiteral("GetByIndex"), {int32_t{0}})
                                    .call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("B2")});
        cell.call(QStringLiteral("GetString"));
        cell.put(QStringLiteral("CellBackColor"), int32_t{255});
    };
    chain(); // names are resolved once
    const uint64_t before = office::roundTrips();
    chain();
    EXPECT_EQ(office::roundTrips() - before, 5u);
}

// Each of the two rounds starts an office with the same profile. The second round shows that a new
// office can start after Terminate. The nested CreateOleObject joins the office already running:
// its Desktop has no frames, since no document was opened, and no second office appears.
TEST(OfficeLifetime, TerminateEndsTheOfficeAndTheNextServerStartsAFreshOne) {
    TempFolder profile;
    office::setProfileFolder(profile.file(QStringLiteral("profile")));
    for (int round = 0; round < 2; ++round) {
        OleVariant serviceManager = CreateOleObject(kServiceManager);
        const OleVariant desktop = serviceManager.call(QStringLiteral("CreateInstance"),
                                                       {QStringLiteral("com.sun.star.frame.Desktop")});
        EXPECT_EQ(office::runningOffices(), 1);
        EXPECT_EQ(CreateOleObject(kServiceManager)
                      .call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")})
                      .call(QStringLiteral("Frames"))
                      .call(QStringLiteral("Count"))
                      .toInt(),
                  0)
            << "a second server object joins the running office";
        EXPECT_EQ(office::runningOffices(), 1);
        desktop.call(QStringLiteral("Terminate"));
        EXPECT_EQ(office::runningOffices(), 0);
        // Terminate must also leave no process whose command line holds the profile path.
        EXPECT_EQ(processesMentioning(profile.path()), 0);
    }
}

TEST(OfficeLifetime, AfterTheOfficeDiedTheNextServerStartsANewOne) {
    TempFolder profile;
    office::setProfileFolder(profile.file(QStringLiteral("profile")));
    const OleVariant desktop =
        CreateOleObject(kServiceManager)
            .call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
    ASSERT_EQ(office::runningOffices(), 1);
    // Every process started with this profile is killed with SIGKILL. Nothing is left to answer
    // the old desktop object.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(profile.path().toUtf8()))
            ::kill(pid.toInt(), SIGKILL);
    }
    EXPECT_THROW(desktop.call(QStringLiteral("Frames")), AutomationError);

    // The next server must notice that the office died and start a new one instead of failing.
    const OleVariant fresh =
        CreateOleObject(kServiceManager)
            .call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
    EXPECT_EQ(fresh.call(QStringLiteral("Frames")).call(QStringLiteral("Count")).toInt(), 0);
    EXPECT_EQ(office::runningOffices(), 1);
}

// With the threadsafe style, gtest runs the test body again in a fresh copy of the test program.
// The child takes the folder from the environment variable, while the parent owns the TempFolder.
// The child aborts only when exactly one office is running. Otherwise it exits with code 3, which
// fails the expectation of SIGABRT.
TEST(OfficeLifetime, NoOfficeOutlivesACrashedProgram) {
    // The death test runs this body again in a new process, which finds the profile in the environment.
    const char* const kVariable = "MTIMPORT_CRASH_TEST_PROFILE";
    std::unique_ptr<TempFolder> parentFolder;
    QString folder = qEnvironmentVariable(kVariable);
    if (folder.isEmpty()) {
        parentFolder = std::make_unique<TempFolder>();
        folder = parentFolder->file(QStringLiteral("crash-profile"));
        qputenv(kVariable, folder.toUtf8());
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            office::setProfileFolder(folder);
            const OleVariant desktop =
                CreateOleObject(kServiceManager)
                    .call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
            if (processesMentioning(folder) == 1)
                std::abort(); // a crash with the office running
            std::_Exit(3);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    // The variable is removed so that other tests do not mistake themselves for the child.
    qunsetenv(kVariable);
    int left = 0;
    // The parent waits up to 100 × 50 ms, about 5 s, for the orphaned office to go away.
    for (int i = 0; i < 100 && (left = processesMentioning(folder)) > 0; ++i)
        QThread::msleep(50);
    EXPECT_EQ(left, 0);
}

TEST(OfficeTimeLimits, AHungOfficeIsKilledTheCallFailsAndTheNextServerStartsANewOne) {
    TempFolder profile;
    office::setProfileFolder(profile.file(QStringLiteral("profile")));
    // A short call timeout, so that the call to the stopped office fails quickly.
    office::setCallTimeout(1500);
    const OleVariant desktop =
        CreateOleObject(kServiceManager)
            .call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
    // The process the bridge talks to: a fresh profile's first office restarts itself once, and the
    // first process found by its command line may be the one that is just ending.
    const pid_t pid = pid_t(office::processId());
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGSTOP); // the office stops answering
    try {
        desktop.call(QStringLiteral("Frames"));
        FAIL() << "a call to a stopped office must fail";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::OfficeHung) << qPrintable(e.text());
    }
    // After a hang the office must be killed and reaped. No process with the profile path may
    // remain, and objects from the dead office keep failing.
    EXPECT_EQ(office::runningOffices(), 0) << "the hung office was killed and reaped";
    EXPECT_EQ(processesMentioning(profile.path()), 0);
    EXPECT_THROW(desktop.call(QStringLiteral("Frames")), AutomationError) << "its objects stay dead";

    const OleVariant fresh =
        CreateOleObject(kServiceManager)
            .call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
    EXPECT_EQ(fresh.call(QStringLiteral("Frames")).call(QStringLiteral("Count")).toInt(), 0);
    EXPECT_EQ(office::runningOffices(), 1);
    // The timeout is set back to 0 so that later tests do not run under the short limit.
    office::setCallTimeout(0);
}

TEST(OfficeTimeLimits, AnOfficeThatDoesNotStartInTimeIsEndedAndReported) {
    TempFolder folder;
    office::setProfileFolder(folder.file(QStringLiteral("profile")));
    // An "office" that never accepts a connection.
    const QString program = folder.write(QStringLiteral("soffice.bin"), "#!/bin/sh\nexec sleep 120\n");
    // The script is made executable by its owner so that it can be started in place of the office.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    office::setProgramPath(program);
    // A start limit of 1000, so that the wait for a connection gives up soon.
    office::setStartTimeout(1000);
    try {
        CreateOleObject(kServiceManager);
        FAIL() << "the start must fail";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::OfficeNotStarted) << qPrintable(e.text());
    }
    // Both settings are reset, and the sleeping script must have been ended, leaving no process
    // under the folder.
    office::setStartTimeout(0);
    office::setProgramPath(QString());
    EXPECT_EQ(office::runningOffices(), 0);
    EXPECT_EQ(processesMentioning(folder.path()), 0);
}

// Another program with an office of its own (tests/automation/OfficePeer.cpp).
class Peer {
public:
    // The office-peer program is expected next to the test binary. The text becomes the content of
    // its cell A1.
    explicit Peer(const QString& text) {
        process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/office-peer"));
        process_.setArguments({text});
        process_.start();
    }
    // A peer still running when it goes out of scope is killed and waited for, so no peer outlives
    // a failed test.
    ~Peer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // An empty command only reads, which is used to receive "ready". Each wait for data may last
    // 60000 ms. When a wait runs out, the answer is "(no answer)" instead of blocking, and the
    // newline is trimmed from the answer.
    QString ask(const QByteArray& command = {}) {
        if (!command.isEmpty())
            process_.write(command + "\n");
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(60000))
                return QStringLiteral("(no answer)");
        return QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    // The peer has ended well when it exits within 30000 ms with code 0.
    bool endedWell() { return process_.waitForFinished(30000) && process_.exitCode() == 0; }

private:
    QProcess process_;
};

// An empty profile folder selects the default, a numbered slot under MTIMPORT_OFFICE_PROFILE. This
// program holds slot "-1", so the peer takes "-2". Both orders of ending are tried: each office
// and document must survive the other program's ending.
TEST(OfficePerProgram, TwoProgramsEachKeepTheirOwnOfficeAndDocument) {
    TempFolder cache;
    const QString base = cache.file(QStringLiteral("office-profile"));
    qputenv("MTIMPORT_OFFICE_PROFILE", base.toUtf8());
    office::setProfileFolder(QString()); // the default: a profile slot held for the program's life
    EXPECT_EQ(office::profileFolder(), base + QStringLiteral("-1"));

    for (bool peerEndsFirst : {true, false}) {
        OleVariant manager = CreateOleObject(kServiceManager);
        OleVariant desktop =
            manager.call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
        OleVariant hidden = manager.call(QStringLiteral("Bridge_GetStruct"),
                                         {QStringLiteral("com.sun.star.beans.PropertyValue")});
        hidden.put(QStringLiteral("Name"), QStringLiteral("Hidden"));
        hidden.put(QStringLiteral("Value"), true);
        OleVariant document = desktop.call(QStringLiteral("LoadComponentFromURL"),
                                           {QStringLiteral("private:factory/scalc"), QStringLiteral("_blank"),
                                            int32_t{0}, OleVariant::array({hidden})});
        auto a1 = [&] {
            return document.call(QStringLiteral("GetSheets"))
                .call(QStringLiteral("GetByIndex"), {int32_t{0}})
                .call(QStringLiteral("GetCellRangeByName"), {QStringLiteral("A1")});
        };
        a1().call(QStringLiteral("SetString"), {QStringLiteral("наш документ")});

        Peer peer(QStringLiteral("чужой документ"));
        ASSERT_EQ(peer.ask(), QStringLiteral("ready"));
        EXPECT_EQ(processesMentioning(base + QStringLiteral("-1")), 1) << "this program's office";
        EXPECT_EQ(processesMentioning(base + QStringLiteral("-2")), 1) << "the other program's own office";
        // One frame means only this program's own document; the peer's document is in the other
        // office.
        EXPECT_EQ(desktop.call(QStringLiteral("Frames")).call(QStringLiteral("Count")).toInt(), 1)
            << "the other program's document is not in this office";

        if (peerEndsFirst) {
            EXPECT_EQ(peer.ask("end"), QStringLiteral("ended"));
            EXPECT_TRUE(peer.endedWell());
            EXPECT_EQ(a1().call(QStringLiteral("GetString")).toString(), QStringLiteral("наш документ"));
            EXPECT_EQ(office::runningOffices(), 1);
            document.call(QStringLiteral("Close"), {true});
            desktop.call(QStringLiteral("Terminate"));
        } else {
            document.call(QStringLiteral("Close"), {true});
            desktop.call(QStringLiteral("Terminate"));
            EXPECT_EQ(office::runningOffices(), 0);
            EXPECT_EQ(peer.ask("check"), QStringLiteral("чужой документ"))
                << "its office and document live on";
            EXPECT_EQ(peer.ask("end"), QStringLiteral("ended"));
            EXPECT_TRUE(peer.endedWell());
        }
        // The prefix base matches both slots, so no office of either program may remain.
        EXPECT_EQ(processesMentioning(base), 0);
    }
    qunsetenv("MTIMPORT_OFFICE_PROFILE");
}

TEST(OfficeInBackground, TheNextServerTakesTheOfficeStartedInTheBackground) {
    // office::processId names the office the bridge will use, which takes care of the restart.
    TempFolder profile; // fresh: its first start asks to be started again, which is done too
    office::setProfileFolder(profile.file(QStringLiteral("profile")));
    // startInBackground returns without waiting for the office to accept connections. While it is
    // starting, or once it runs, further calls return true without starting another.
    ASSERT_TRUE(office::startInBackground());
    const qint64 pid = office::processId();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(office::runningOffices(), 1);
    EXPECT_TRUE(office::startInBackground()) << "it is starting already";
    EXPECT_EQ(office::runningOffices(), 1);

    // The server takes the office started in the background: no second process appears.
    const OleVariant desktop =
        CreateOleObject(kServiceManager)
            .call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
    EXPECT_EQ(desktop.call(QStringLiteral("Frames")).call(QStringLiteral("Count")).toInt(), 0);
    EXPECT_EQ(office::runningOffices(), 1) << "no second office";
    EXPECT_EQ(processesMentioning(profile.path()), 1);
    EXPECT_TRUE(office::startInBackground()) << "it runs already";
    EXPECT_EQ(office::runningOffices(), 1);
    desktop.call(QStringLiteral("Terminate"));
    EXPECT_EQ(office::runningOffices(), 0);
    // After Terminate, processId reports -1, meaning no office.
    EXPECT_EQ(office::processId(), -1);
}

TEST(OfficeInBackground, AnOfficeThatDiedWhileIdleIsReplacedByANewOne) {
    TempFolder profile;
    office::setProfileFolder(profile.file(QStringLiteral("profile")));
    ASSERT_TRUE(office::startInBackground());
    const qint64 pid = office::processId();
    ASSERT_GT(pid, 0);
    // The test waits up to 100 × 20 ms for the process to appear before killing it.
    for (int i = 0; i < 100 && processesMentioning(profile.path()) == 0; ++i)
        QThread::msleep(20);
    ::kill(pid_t(pid), SIGKILL);

    const OleVariant desktop =
        CreateOleObject(kServiceManager)
            .call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
    EXPECT_EQ(desktop.call(QStringLiteral("Frames")).call(QStringLiteral("Count")).toInt(), 0);
    // A different process id shows that the dead office was replaced rather than reused.
    EXPECT_NE(office::processId(), pid);
    EXPECT_EQ(office::runningOffices(), 1);
    desktop.call(QStringLiteral("Terminate"));
    EXPECT_EQ(office::runningOffices(), 0);
}

// A background office started for one profile is not used for another. Creating the server for the
// second profile ends the first office and starts a new one.
TEST(OfficeInBackground, AnOfficeForAnotherProfileIsNotTaken) {
    TempFolder first;
    TempFolder second;
    office::setProfileFolder(first.file(QStringLiteral("profile")));
    ASSERT_TRUE(office::startInBackground());
    office::setProfileFolder(second.file(QStringLiteral("profile")));
    const OleVariant desktop =
        CreateOleObject(kServiceManager)
            .call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
    EXPECT_EQ(processesMentioning(first.path()), 0) << "the one started for the other profile was ended";
    EXPECT_EQ(processesMentioning(second.path()), 1);
    desktop.call(QStringLiteral("Terminate"));
    EXPECT_EQ(office::runningOffices(), 0);
}

// This uses the same re-run pattern as the crash test above. Here the child kills itself with
// SIGKILL while the background office is starting, and only once exactly one such process exists.
TEST(OfficeInBackground, NoOfficeStartedInTheBackgroundOutlivesAKilledProgram) {
    const char* const kVariable = "MTIMPORT_WARM_TEST_PROFILE";
    std::unique_ptr<TempFolder> parentFolder;
    QString folder = qEnvironmentVariable(kVariable);
    if (folder.isEmpty()) {
        parentFolder = std::make_unique<TempFolder>();
        folder = parentFolder->file(QStringLiteral("warm-profile"));
        qputenv(kVariable, folder.toUtf8());
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            office::setProfileFolder(folder);
            office::startInBackground();
            for (int i = 0; i < 200 && processesMentioning(folder) == 0; ++i)
                QThread::msleep(10);
            if (processesMentioning(folder) == 1)
                ::kill(::getpid(), SIGKILL); // killed with the office starting
            std::_Exit(3);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    qunsetenv(kVariable);
    int left = 0;
    // The parent waits up to about 5 s for the background office to disappear.
    for (int i = 0; i < 100 && (left = processesMentioning(folder)) > 0; ++i)
        QThread::msleep(50);
    EXPECT_EQ(left, 0);
}

} // namespace
