/*
 * Drives a running office through its automation bridge to load, check, store and close one
 * spreadsheet document at a time, and wraps its sheets and cells in reusable item objects.
 * TOpenOffice holds the service manager, the desktop and the current document; SetConnected has to
 * succeed before any load, and CloseDocument drops the connection once the last frame is gone.
 * TOOCalc adds the spreadsheet filters and an in-place save that stores to a private folder,
 * reloads the copy and refuses when displayed texts would change. It also keeps a per-document
 * CalcDocumentState, which Sheets, Sheet and Cell pass down so that plain-named cells read from a
 * snapshot and queue their background colours. Each accessor rebinds and returns the same item
 * instance rather than a new one.
 */
#include "engine/readers/uOpenOffice.h"

#include "engine/readers/DocumentLock.h"

#include "platform/automation/Automation.h"
#include "platform/automation/uno/OfficeServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <signal.h>

namespace {

// The struct type the bridge is asked for in AddProperty to build each name/value record of a
// call's property list.
const QString kPropertyValueType = QStringLiteral("com.sun.star.beans.PropertyValue");

// The office's filters that write each format the program saves in place.
const QString kXlsFilter = QStringLiteral("MS Excel 97");
const QString kOdsFilter = QStringLiteral("calc8");
// What the office reads an .xlsx with (Excel's transitional dialect, which Excel and the office write);
// "Calc Office Open XML" reads the strict dialect.
const QString kXlsxFilter = QStringLiteral("Calc MS Excel 2007 XML");
const QString kStrictXlsxFilter = QStringLiteral("Calc Office Open XML");

// Whether a file read by `loaded` is in the format that `saved` writes under the same name.
bool sameFormat(const QString& saved, const QString& loaded) {
    // An .xlsx read in the strict dialect counts as the same format as the transitional one
    // written back, so such a file can still be saved in place.
    return loaded == saved || (saved == kXlsxFilter && loaded == kStrictXlsxFilter);
}

// com.sun.star.document.FilterFlags EXPORT: the filter writes.
constexpr int kFilterExports = 0x2;

// How many changed cells a message names.
constexpr int kChangesNamed = 3;

bool hasDriveLetter(const QString& path) {
    // Only an ASCII letter followed by a colon counts, as in "C:\x".
    return path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 128;
}

QString asciiUpper(QString text) {
    // Unlike QString::toUpper, only a–z change, so extensions compare by their ASCII letters
    // alone.
    for (QChar& ch : text)
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - 'a' + 'A');
    return text;
}

// The extension of the last path component, dot included; empty when it has none.
QString extensionOf(const QString& fileName) {
    // Both slash kinds end a folder. For "dir.v2/file" the last dot lies before the name and the
    // result is empty; "a.tar.gz" gives ".gz".
    const qsizetype nameStart = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\')) + 1;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot >= nameStart ? fileName.mid(dot) : QString();
}

// How the clerk knows the format an office filter reads.
QString formatTitle(const QString& filter) {
    // Checked in order, and the first match wins. Prefix checks let every variant of a filter name
    // fall under the same title.
    if (filter.contains(QLatin1String("HTML"), Qt::CaseInsensitive))
        return QStringLiteral("HTML");
    if (filter.startsWith(QLatin1String("Text - txt - csv")))
        return QStringLiteral("текста (CSV)");
    // Their template and macro variants are the same format to the clerk.
    if (filter.startsWith(kOdsFilter))
        return QStringLiteral("OpenDocument (.ods)");
    if (filter.startsWith(kXlsFilter))
        return QStringLiteral("Excel 97–2003 (.xls)");
    if (filter.startsWith(kXlsxFilter))
        return QStringLiteral("Excel 2007 и новее (.xlsx)");
    if (filter.startsWith(kStrictXlsxFilter))
        return QStringLiteral("Office Open XML (.xlsx)");
    if (filter.isEmpty())
        return QStringLiteral("неизвестного вида");
    return QStringLiteral("«%1»").arg(filter);
}

// The model's stand-in for a cell reached by name, or nothing for any other object.
calc::CellReference* referenceOf(const OleVariant& cell) {
    // Only objects built by TOOCalcSheet::Cell for parsed names are CellReference. Any other
    // dispatch object gives null, and callers then go to the office.
    return cell.isDispatch() ? dynamic_cast<calc::CellReference*>(cell.dispatch().get()) : nullptr;
}

} // namespace

TLoadOptions::TLoadOptions(std::initializer_list<TLoadOption> options) {
    // Each option sets the bit at its enum value in the eight-bit bits_.
    for (TLoadOption option : options)
        bits_ |= static_cast<uint8_t>(1u << option);
}

QString FileNameToURL(const QString& Path) {
    const bool drive = hasDriveLetter(Path);
    const QString path =
        drive || Path.startsWith(u'/') || Path.startsWith(u'\\') ? Path : QFileInfo(Path).absoluteFilePath();
    // A drive path needs the slash between host and drive; a path starting with a slash supplies
    // its own.
    QString url = drive ? QStringLiteral("file://localhost/") : QStringLiteral("file://localhost");
    for (const QChar ch : path) {
        // Backslashes become slashes. Space, %, # and ? are percent-encoded so they aren't read as
        // an escape, a fragment or a query. Every other character, non-ASCII included, is copied
        // as it is.
        switch (ch.unicode()) {
        case u'\\':
            url += u'/';
            break;
        case u' ':
            url += QLatin1String("%20");
            break;
        case u'%':
            url += QLatin1String("%25");
            break;
        case u'#':
            url += QLatin1String("%23");
            break;
        case u'?':
            url += QLatin1String("%3F");
            break;
        default:
            url += ch;
        }
    }
    return url;
}

// ------------------------------------------------------------------ TOpenOffice

TOpenOffice::TOpenOffice() : NumberFormats(std::make_unique<TOONumberFormats>()) {}

TOpenOffice::~TOpenOffice() {
    // Not SetConnected(false): a derived class's part is already gone here.
    Document.clear();
    Desktop.clear();
    ServiceManager.clear();
    NumberFormats.reset();
}

void TOpenOffice::SetConnected(bool Connected) {
    if (!Connected) {
        // DocumentReleased lets a derived class drop its per-document state before the document
        // reference goes.
        DocumentReleased();
        Document.clear();
        Desktop.clear();
        ServiceManager.clear();
        return;
    }
    const QString tried = QStringLiteral("CreateOleObject(\"com.sun.star.ServiceManager\"), "
                                         "CreateInstance(\"com.sun.star.frame.Desktop\"): ");
    try {
        // Any exception inside the try records ConnectFailure and its kind, then falls through to
        // clearing both objects. A dispatch Desktop is the one sign of a connection that
        // RequireConnected checks.
        ServiceManager = CreateOleObject(QStringLiteral("com.sun.star.ServiceManager"));
        if (ServiceManager.isDispatch())
            Desktop = ServiceManager.call(QStringLiteral("CreateInstance"),
                                          {QStringLiteral("com.sun.star.frame.Desktop")});
        // No exception but no desktop: the function returns without clearing the service manager,
        // yet RequireConnected still throws with this text.
        if (!Desktop.isDispatch()) {
            ConnectFailureKind = ErrorKind::OfficeNotStarted;
            ConnectFailure = tried + QStringLiteral("no desktop");
        }
        return;
    } catch (const AppError& e) {
        // A missing or broken office is not reported here: RequireConnected or the first call on the
        // desktop says so.
        ConnectFailureKind =
            e.kind() == ErrorKind::OfficeMissing ? ErrorKind::OfficeMissing : ErrorKind::OfficeNotStarted;
        ConnectFailure = tried + e.text();
    } catch (const std::exception& e) {
        ConnectFailureKind = ErrorKind::OfficeNotStarted;
        ConnectFailure = tried + QString::fromLocal8Bit(e.what());
    } catch (...) {
        ConnectFailureKind = ErrorKind::OfficeNotStarted;
        ConnectFailure = tried + QStringLiteral("unknown error");
    }
    Desktop.clear();
    ServiceManager.clear();
}

void TOpenOffice::RequireConnected() const {
    if (Desktop.isDispatch())
        return;
    throw AppError(ConnectFailure, ConnectFailureKind);
}

void TOpenOffice::RequireDocument(const QString& FileName) const {
    const QString file = QDir::toNativeSeparators(FileName);
    if (!Document.isDispatch()) {
        // A file open in another office loads as no document either: say who has it.
        if (const std::optional<DocumentLock> lock = documentLock(FileName))
            throw AppError(openElsewhereMessage(FileName, *lock, QStringLiteral("повторите действие")));
        throw AppError(QStringLiteral("Файл «%1» не удалось открыть.").arg(file),
                       ErrorKind::DocumentUnreadable);
    }
    // An empty service name skips this check. TOOCalc asks for the spreadsheet document service,
    // so a loaded component of another kind is refused.
    const QString service = DocumentService();
    if (!service.isEmpty() && !Document.call(QStringLiteral("SupportsService"), {service}).toBool())
        throw AppError(QStringLiteral("Файл «%1» не удалось открыть: это не электронная таблица.").arg(file),
                       ErrorKind::DocumentUnreadable);
}

// The checks run in order: a save filter that keeps the name, a loaded document, a loaded format
// matching that filter, a filter that can write, then the read-only state and file permissions.
// Each refusal writes its reason into *why when given; success clears it.
bool TOpenOffice::CanSaveInPlace(const QString& FileName, QString* why) const {
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    QString target;
    const QString filter = SaveFilter(FileName, QString(), &target);
    if (filter.isEmpty())
        return refuse(QStringLiteral("документ этого вида не сохраняется"));
    // SaveFilter appends an extension when the name has another one. For example, "inv.txt" would
    // be stored as "inv.txt.ods" and leave the original untouched, so this is refused.
    if (target != FileName) {
        const QString extension = extensionOf(FileName);
        return refuse(
            extension.isEmpty()
                ? QStringLiteral("файл без расширения был бы сохранён под другим именем")
                : QStringLiteral("файл с расширением «%1» был бы сохранён под другим именем").arg(extension));
    }
    if (!Document.isDispatch())
        return refuse(QStringLiteral("документ не загружен"));
    const QString loadedWith = LoadedFilter();
    if (!sameFormat(filter, loadedWith))
        return refuse(QStringLiteral("файл в формате %1 сохранён не будет").arg(formatTitle(loadedWith)));
    // The office's own description of the filter: whether it writes, not only reads.
    int flags = 0;
    // The filter factory describes the filter as name/value records, and only the "Flags" record
    // is read. A filter without one counts as not writing.
    const OleVariant description =
        ServiceManager
            .call(QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.document.FilterFactory")})
            .call(QStringLiteral("GetByName"), {loadedWith});
    for (const OleVariant& record : description.elements())
        if (record.get(QStringLiteral("Name")).toString() == QLatin1String("Flags"))
            flags = record.get(QStringLiteral("Value")).toInt();
    if (!(flags & kFilterExports))
        return refuse(QStringLiteral("файл в формате %1 офисный пакет читает, но не записывает")
                          .arg(formatTitle(loadedWith)));
    if (Document.call(QStringLiteral("IsReadonly")).toBool()) {
        // A file another program has open is loaded read-only: say who has it. (This office's own
        // lock stands beside every document it has open.)
        if (const std::optional<DocumentLock> lock = documentLock(FileName);
            lock && !isLockOfProfile(*lock, office::profileFolder())) {
            const QString who = lockHolderText(*lock);
            return refuse(QStringLiteral("файл открыт в другой программе%1")
                              .arg(who.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(who)));
        }
        return refuse(QStringLiteral("файл открыт только для чтения"));
    }
    // A file that doesn't exist yet passes this check.
    if (const QFileInfo file(FileName); file.exists() && !file.isWritable())
        return refuse(QStringLiteral("файл защищён от записи"));
    if (why)
        why->clear();
    return true;
}

QString TOpenOffice::LoadedFilter() const {
    // Stays empty when the load arguments have no "FilterName" entry. sameFormat then refuses any
    // non-empty save filter.
    QString loadedWith;
    const OleVariant args = Document.call(QStringLiteral("GetArgs"));
    for (const OleVariant& record : args.elements())
        if (record.get(QStringLiteral("Name")).toString() == QLatin1String("FilterName"))
            loadedWith = record.get(QStringLiteral("Value")).toString();
    return loadedWith;
}

// The base class saves nothing: it returns an empty filter, which CanSaveInPlace takes as not
// saveable, and an empty target.
QString TOpenOffice::SaveFilter(const QString&, const QString&, QString* Target) const {
    if (Target)
        Target->clear();
    return {};
}

void TOpenOffice::AddProperty(OleVariant& Properties, const QString& Name, const OleVariant& Value) {
    // Appends one record after the current high bound of the array. The name and value are written
    // into the record after it has been placed there.
    const int index = Properties.highBound() + 1;
    Properties.redim(index);
    OleVariant record = ServiceManager.call(QStringLiteral("Bridge_GetStruct"), {kPropertyValueType});
    Properties.setElement(index, record);
    record.put(QStringLiteral("Name"), Name);
    record.put(QStringLiteral("Value"), Value);
}

void TOpenOffice::LoadDocument(const QString& FileName, TLoadOptions Options, uint8_t MacroMode) {
    // An empty file name opens a new document from NewDocumentURL.
    const QString url = FileName.isEmpty() ? NewDocumentURL : FileNameToURL(FileName);
    OleVariant properties = OleVariant::array();
    if (Options.contains(loHidden))
        AddProperty(properties, QStringLiteral("Hidden"), true);
    if (Options.contains(loAsTemplate))
        AddProperty(properties, QStringLiteral("AsTemplate"), true);
    if (Options.contains(loReadOnly))
        AddProperty(properties, QStringLiteral("ReadOnly"), true);
    // The macro mode is always passed, whatever options are set.
    AddProperty(properties, QStringLiteral("MacroExecutionMode"), static_cast<int32_t>(MacroMode));
    OleVariant loaded = Desktop.call(QStringLiteral("LoadComponentFromURL"),
                                     {url, QStringLiteral("_blank"), int32_t{0}, properties});
    // If the load throws, the previous document and its state stay. Otherwise the old state is
    // released before the new document takes its place, so none of it carries over.
    DocumentReleased();
    Document = loaded;
}

void TOpenOffice::SaveDocumentAs(const QString&, const QString&) {
    throw AbstractError();
}

void TOpenOffice::ExportToPDF(const QString& FileName) {
    // With FilterPrefix "calc" this is "calc_pdf_Export".
    const QString filter = FilterPrefix + QStringLiteral("_pdf_Export");
    // "report.PDF" is kept as it is; "report" and "report.ods" get ".pdf" appended.
    const QString target = asciiUpper(extensionOf(FileName)) == QLatin1String(".PDF")
                               ? FileName
                               : FileName + QStringLiteral(".pdf");
    const QString url = FileNameToURL(target);
    OleVariant properties = OleVariant::array();
    AddProperty(properties, QStringLiteral("FilterName"), filter);
    AddProperty(properties, QStringLiteral("Overwrite"), true);
    // StoreToURL writes a copy and leaves the document bound to its own file.
    BeforeStore();
    Document.call(QStringLiteral("StoreToURL"), {url, properties});
}

void TOpenOffice::CloseDocument() {
    // Releasing first means colours still queued are dropped, not applied to the closing document.
    if (Document.isDispatch())
        DocumentReleased();
    Document.call(QStringLiteral("Close"), {true});
    Document.clear();
    const OleVariant frames = Desktop.call(QStringLiteral("Frames"));
    // When no frame is left on the desktop, the office is ended unless it is held idle.
    if (frames.call(QStringLiteral("Count")).toInt() == 0) {
        // The program keeps its idle office for the next command (a start costs a second or more);
        // anyone else ends it with the last document.
        if (!office::holdIdle())
            Desktop.call(QStringLiteral("Terminate"));
        // The connection is dropped in both cases, so the next command connects anew.
        SetConnected(false);
    }
}

// ------------------------------------------------------------------ TOOCalc

TOOCalc::TOOCalc() {
    // The URL of a new empty spreadsheet, and the prefix that names the spreadsheet export
    // filters, as used in ExportToPDF.
    NewDocumentURL = QStringLiteral("private:factory/scalc");
    FilterPrefix = QStringLiteral("calc");
    CellItem = std::make_unique<TOOCalcCell>();
    CalcSheets = std::make_unique<TOOCalcSheets>();
    PageStyles = std::make_unique<TOOCalcPageStyles>();
    Printer = std::make_unique<TOOCalcPrinter>();
}

TOOCalc::~TOOCalc() {
    Printer.reset();
    PageStyles.reset();
    CellItem.reset();
    CalcSheets.reset();
}

QString TOOCalc::SaveFilter(const QString& FileName, const QString& FormatName, QString* Target) const {
    // The default is .ods. "a.XLS" gives the .xls filter and target "a.XLS", "a.xlsx" keeps .xlsx,
    // and "a.csv" gives .ods with target "a.csv.ods". FormatName "Excel97" with "a.ods" still
    // gives .ods, because the later check wins.
    QString filter = kOdsFilter;
    QString extension = QStringLiteral(".ods");
    const QString given = asciiUpper(extensionOf(FileName));
    if (FormatName == QLatin1String("Excel97") || given == QLatin1String(".XLS")) {
        filter = kXlsFilter;
        extension = QStringLiteral(".xls");
    } else if (given == QLatin1String(".XLSX")) {
        // Suppliers' invoices come as .xlsx: kept in their format, as .xls and .ods are.
        filter = kXlsxFilter;
        extension = QStringLiteral(".xlsx");
    }
    if (FormatName == QLatin1String("Calc") || given == QLatin1String(".ODS")) {
        filter = kOdsFilter;
        extension = QStringLiteral(".ods");
    }
    if (Target)
        *Target = given != asciiUpper(extension) ? FileName + extension : FileName;
    return filter;
}

QString TOOCalc::DocumentService() const {
    return QStringLiteral("com.sun.star.sheet.SpreadsheetDocument");
}

void TOOCalc::SaveDocumentAs(const QString& FileName, const QString& FormatName) {
    QString target;
    const QString filter = SaveFilter(FileName, FormatName, &target);
    // Unlike StoreToURL, StoreAsURL makes the target the document's own file from then on.
    StoreWithFilter(target, filter);
}

void TOOCalc::StoreWithFilter(const QString& Target, const QString& Filter) {
    const QString url = FileNameToURL(Target);
    OleVariant properties = OleVariant::array();
    AddProperty(properties, QStringLiteral("FilterName"), Filter);
    AddProperty(properties, QStringLiteral("Overwrite"), true);
    BeforeStore();
    Document.call(QStringLiteral("StoreAsURL"), {url, properties});
}

// Loads the stored copy hidden, read-only and with macro mode 0, then reads its displayed texts.
// The copy is closed on success and on failure; a close error on the failure path is swallowed so
// that the first error reaches the caller.
calc::DocumentTexts TOOCalc::StoredTexts(const QString& Stored) {
    OleVariant properties = OleVariant::array();
    AddProperty(properties, QStringLiteral("Hidden"), true);
    AddProperty(properties, QStringLiteral("ReadOnly"), true);
    AddProperty(properties, QStringLiteral("MacroExecutionMode"), int32_t{0});
    const OleVariant stored =
        Desktop.call(QStringLiteral("LoadComponentFromURL"),
                     {FileNameToURL(Stored), QStringLiteral("_blank"), int32_t{0}, properties});
    if (!stored.isDispatch())
        throw AppError(QStringLiteral("Сохранённая копия файла не открылась для проверки."));
    try {
        calc::DocumentTexts texts = calc::documentTexts(stored, ServiceManager);
        stored.call(QStringLiteral("Close"), {true});
        return texts;
    } catch (...) {
        try {
            stored.call(QStringLiteral("Close"), {true});
        } catch (...) {
        }
        throw;
    }
}

namespace {

// ".~mtimport-<process id>-<name>": what a save of this program has beside the file for a moment.
const QString kSavePrefix = QStringLiteral(".~mtimport-");

QString saveLeftoverName(const QString& fileName, qint64 pid) {
    const QFileInfo info(fileName);
    return info.absoluteDir().filePath(kSavePrefix + QString::number(pid) + u'-' + info.fileName());
}

} // namespace

// Overwrites the loaded document's own file in its loaded format, but only when a reload of the
// stored copy shows the same texts. The copy goes to a private temporary folder and is compared
// with what the document shows now; only then does it replace the file in one rename.
void TOOCalc::SaveInPlace(const QString& FileName) {
    QString why;
    if (!CanSaveInPlace(FileName, &why))
        throw AppError(
            QStringLiteral("Файл %1 не сохранён: %2.").arg(QDir::toNativeSeparators(FileName), why));
    const QString filter = LoadedFilter();
    QTemporaryDir privateFolder;
    if (!privateFolder.isValid())
        throw AppError(QStringLiteral("Не удалось создать временную папку для сохранения: %1")
                           .arg(privateFolder.errorString()));
    const QFileInfo target(FileName);
    const QString stored = privateFolder.filePath(QStringLiteral("stored.") + target.suffix());
    // Queued colours are applied before the texts are read and the copy is stored, so the stored
    // file carries every colour set through the model.
    ApplyPendingColors();
    const calc::DocumentTexts shown = calc::documentTexts(Document, ServiceManager);
    StoreWithFilter(stored, filter);
    // Compares the shown texts with a fresh reload of the copy. Cells whose formula varies with
    // time or place are left out, and that pass is skipped when nothing differs.
    auto changedCells = [&] {
        QList<calc::ChangedCell> changed = calc::changedTexts(shown, StoredTexts(stored));
        if (!changed.isEmpty())
            calc::dropVolatileCells(Document, changed);
        return changed;
    };
    QList<calc::ChangedCell> changed = changedCells();
    // When quoteDateSeparators rewrote at least one date format, the document is stored and
    // compared once more. A difference found the second time is final.
    if (!changed.isEmpty() && calc::quoteDateSeparators(Document, changed) > 0) {
        StoreWithFilter(stored, filter);
        changed = changedCells();
    }
    if (!changed.isEmpty()) {
        QStringList named;
        // At most kChangesNamed changes are described: five changes give three descriptions and "и
        // ещё 2".
        for (const calc::ChangedCell& cell : changed.mid(0, kChangesNamed))
            named << calc::describeChange(shown, cell);
        if (changed.size() > kChangesNamed)
            named << QStringLiteral("и ещё %1").arg(changed.size() - kChangesNamed);
        throw SaveWouldChangeCells(QStringLiteral("в формате файла изменился бы вид ячеек (%1)")
                                       .arg(named.join(QStringLiteral("; "))));
    }
    // The copy is first put beside the file, under a name carrying this process's id, because
    // rename only replaces within one file system. RemoveSaveLeftovers finds such names later.
    const QString beside = saveLeftoverName(FileName, QCoreApplication::applicationPid());
    // A leftover of the same name is removed first, since QFile::copy does not overwrite.
    QFile::remove(beside);
    if (!QFile::copy(stored, beside)) {
        QFile::remove(beside);
        throw AppError(QStringLiteral("Не удалось записать файл %1 рядом с файлом накладной (нет места "
                                      "на диске или прав на запись в папку).")
                           .arg(QDir::toNativeSeparators(beside)));
    }
    // The new file takes the old file's permissions before it replaces it.
    QFile::setPermissions(beside, QFile::permissions(FileName));
    // rename(2) replaces the file in one step: the supplier's file is either the old one or the new one.
    if (::rename(QFile::encodeName(beside).constData(), QFile::encodeName(FileName).constData()) != 0) {
        // errno is read right after the rename, before QFile::remove can change it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(beside);
        throw AppError(
            QStringLiteral("Не удалось заменить файл %1: %2").arg(QDir::toNativeSeparators(FileName), why));
    }
}

// Removes copies left beside a file by saves of processes that no longer exist. For
// ".~mtimport-1234-inv.xlsx" the process id is 1234.
void TOOCalc::RemoveSaveLeftovers(const QString& FileName) {
    const QFileInfo info(FileName);
    const QString pattern = kSavePrefix + QStringLiteral("*-") + info.fileName();
    for (const QFileInfo& left : info.absoluteDir().entryInfoList({pattern}, QDir::Files | QDir::Hidden)) {
        const QString middle = left.fileName().mid(kSavePrefix.size());
        bool numeric = false;
        // The text up to the first "-" after the prefix is the id. A non-number, zero, or a value
        // beyond pid_t is skipped.
        const qint64 pid = middle.left(middle.indexOf(u'-')).toLongLong(&numeric);
        // Only one whose process is gone: a running program may be saving it right now.
        if (numeric && pid > 0 && pid <= std::numeric_limits<pid_t>::max() && ::kill(pid_t(pid), 0) != 0 &&
            errno == ESRCH)
            QFile::remove(left.filePath());
    }
}

std::shared_ptr<calc::CalcDocumentState> TOOCalc::DocumentState() {
    // Null when snapshots are off or no document is loaded. Otherwise there is one state per
    // document, built anew when Document is no longer the object the state was made for.
    if (!UseSnapshot || !Document.isDispatch())
        return nullptr;
    if (!State || State->document() != Document)
        State = std::make_shared<calc::CalcDocumentState>(Document, ServiceManager);
    return State;
}

void TOOCalc::DocumentReleased() {
    // Pending colours are dropped, not applied. With the state gone, the next DocumentState call
    // builds a fresh one.
    if (State)
        State->dropPendingColors();
    State.reset();
}

void TOOCalc::SetReadSnapshot(bool On) {
    // Turning on only sets the flag; the state is made on the next DocumentState call.
    if (!On) {
        ApplyPendingColors(); // colours queued so far still reach the document
        State.reset();
    }
    UseSnapshot = On;
}

void TOOCalc::ApplyPendingColors() {
    // A state left from another document is never applied to the current one.
    if (State && State->document() == Document)
        State->applyPendingColors();
}

TOOCalcSheets* TOOCalc::Sheets() {
    // The single sheets item is rebound to the current document and state on each call, so a
    // pointer kept from an earlier call sees the new binding.
    CalcSheets->Document = Document;
    CalcSheets->State = DocumentState();
    return CalcSheets.get();
}

// ------------------------------------------------------------------ sheets and cells

TOOCalcSheets::TOOCalcSheets() : SheetItem(std::make_unique<TOOCalcSheet>()) {}
TOOCalcSheets::~TOOCalcSheets() = default;

TOOCalcSheet* TOOCalcSheets::Sheet(int32_t Index) {
    // The state's cached sheet object is used only when the state belongs to this document.
    // Otherwise the office is asked, and the sheet item gets no state, so its cells go to the
    // office.
    const bool known = State && State->document() == Document;
    const OleVariant sheet =
        known ? State->sheet(Index)
              : Document.call(QStringLiteral("GetSheets")).call(QStringLiteral("GetByIndex"), {Index});
    SheetItem->SheetObject = sheet;
    SheetItem->Document = Document;
    SheetItem->State = known ? State : nullptr;
    SheetItem->Index = Index;
    // BoundSheet records the sheet given out here; Cell compares it with SheetObject.
    SheetItem->BoundSheet = sheet;
    return SheetItem.get();
}

TOOCalcSheet::TOOCalcSheet()
    : Columns(std::make_unique<TOOCalcColumns>()), Rows(std::make_unique<TOOCalcRows>()),
      CellItem(std::make_unique<TOOCalcCell>()), RangeItem(std::make_unique<TOOCalcCellRange>()) {}
TOOCalcSheet::~TOOCalcSheet() = default;

TOOCalcCell* TOOCalcSheet::Cell(const QString& Name) {
    // Only single cells are served; a range name throws.
    if (Name.contains(u':'))
        throw AppError(QStringLiteral("Try to return CellRange, expect Cell."));
    // A CellReference is made only when the item still holds the sheet Sheet gave it and the state
    // is for this document, so a SheetObject set from elsewhere is never paired with the wrong
    // snapshot. A name parseCellName rejects goes to the office.
    const bool known =
        State && SheetObject.isDispatch() && SheetObject == BoundSheet && Document == State->document();
    const std::optional<calc::CellPos> pos = known ? calc::parseCellName(Name) : std::nullopt;
    const OleVariant cell =
        pos ? OleVariant(std::make_shared<calc::CellReference>(State, Index, SheetObject, *pos, Name))
            : SheetObject.call(QStringLiteral("GetCellRangeByName"), {Name});
    CellItem->CellObject = cell;
    CellItem->SheetObject = SheetObject;
    CellItem->Document = Document;
    CellItem->State = known ? State : nullptr;
    return CellItem.get();
}

TOOBaseCell::TOOBaseCell()
    : CharProps(std::make_unique<TOOCharProperties>()), ParaProps(std::make_unique<TOOParaProperties>()),
      Border(std::make_unique<TOOBorder>()) {}
TOOBaseCell::~TOOBaseCell() = default;

TOOCharProperties* TOOBaseCell::CharProperties() {
    CharProps->PropsObject = CellObject;
    return CharProps.get();
}

TOOParaProperties* TOOBaseCell::ParaProperties() {
    ParaProps->PropsObject = CellObject;
    return ParaProps.get();
}

void TOOCalcBaseCell::SetCellBackColor(int32_t Color) {
    // The input keeps red in the lowest byte, and the office wants it third. For 0x0000FF, red is
    // 255 and the office colour is 255*65536 = 0xFF0000; the top byte is dropped.
    const uint32_t bits = static_cast<uint32_t>(Color);
    const uint32_t red = bits & 0xFF;
    const uint32_t green = (bits >> 8) & 0xFF;
    const uint32_t blue = (bits >> 16) & 0xFF;
    const int32_t officeColor = static_cast<int32_t>(red * 65536 + green * 256 + blue);
    // A plain-named cell only queues the colour, and a later colour of the same cell replaces it.
    if (auto* reference = referenceOf(CellObject)) {
        reference->queueColor(officeColor);
        return;
    }
    if (State)
        State->applyPendingColors(); // keep the order of colours set on the same cells
    CellObject.put(QStringLiteral("CellBackColor"), officeColor);
}

QString TOOCalcCell::GetString() {
    // The snapshot answers when it has the cell's text; otherwise the office is asked.
    if (auto* reference = referenceOf(CellObject))
        if (std::optional<QString> text = reference->snapshotText())
            return *text;
    return CellObject.call(QStringLiteral("GetString")).toString();
}

void TOOCalcCell::SetString(const QString& Text) {
    // Every string write drops all sheets' snapshots first, so later reads can't return the old
    // text.
    if (State)
        State->dropSnapshots();
    CellObject.call(QStringLiteral("SetString"), {Text});
}

double TOOCalcCell::GetValue() {
    if (auto* reference = referenceOf(CellObject))
        if (std::optional<double> value = reference->snapshotValue())
            return *value;
    return CellObject.call(QStringLiteral("GetValue")).toDouble();
}

std::optional<double> TOOCalcCell::GetNumber() {
    if (auto* reference = referenceOf(CellObject))
        if (auto number = reference->snapshotNumber())
            return *number;
    // The office's CellContentType: 1 a value, 3 a formula; a formula whose result is a text reads 0,
    // as does one giving 0, whose text then says the same.
    const int type = CellObject.call(QStringLiteral("GetType")).toInt();
    if (type != 1 && type != 3)
        return std::nullopt;
    const double value = GetValue();
    if (type == 3 && value == 0)
        return std::nullopt;
    return value;
}

TOOCalcCellRange::TOOCalcCellRange() : TableBorder(std::make_unique<TOOTableBorder>()) {}
TOOCalcCellRange::~TOOCalcCellRange() = default;

// ------------------------------------------------------------------ the rest of the tree

TOOParaProperties::TOOParaProperties()
    : Margin(std::make_unique<TOOParaMargin>()), BorderDistance(std::make_unique<TOOBorderDistance>()) {
    // Margin and border-distance changes are raised again as changes of these paragraph
    // properties, with this object as the sender and the same value.
    const TChangeEvent raiseAgain = [this](const void*, int value) {
        if (OnChange)
            OnChange(this, value);
    };
    Margin->OnChange = raiseAgain;
    BorderDistance->OnChange = raiseAgain;
}
TOOParaProperties::~TOOParaProperties() = default;

TOOCalcColumns::TOOCalcColumns() : ColumnItem(std::make_unique<TOOCalcColumn>()) {}
TOOCalcRows::TOOCalcRows() : RowItem(std::make_unique<TOOCalcRow>()) {}

TOOBaseCursor::TOOBaseCursor()
    : CharProps(std::make_unique<TOOCharProperties>()), ParaProps(std::make_unique<TOOParaProperties>()) {
    // Character and paragraph changes are raised as the cursor's own, without the value.
    CharProps->OnChange = [this](const void*) {
        if (OnCharChange)
            OnCharChange(this);
    };
    ParaProps->OnChange = [this](const void*, int) {
        if (OnParaChange)
            OnParaChange(this);
    };
}
TOOBaseCursor::~TOOBaseCursor() = default;

void TOOBaseCursor::GotoEnd(bool Expand) {
    CursorObject.call(QStringLiteral("GotoEnd"), {Expand});
}

void TOOTextCursor::GotoEnd(bool Expand) {
    TOOBaseCursor::GotoEnd(Expand);
    // Without expanding, the text cursor is also collapsed to its end, so no selection remains.
    if (!Expand)
        CollapseToEnd();
}

void TOOTextCursor::CollapseToEnd() {
    CursorObject.call(QStringLiteral("CollapseToEnd"));
}

TOOPageStyle::TOOPageStyle()
    : HeaderBorderDistance(std::make_unique<TOOHeaderBorderDistance>()),
      Margin(std::make_unique<TOOMargin>()) {}
TOOPageStyle::~TOOPageStyle() = default;

TOOCalcPageStyle::TOOCalcPageStyle() : Cursor(std::make_unique<TOOModelCursor>()) {
    Cursor->OnCharChange = [this](const void* sender) { HeaderFooterChange(sender); };
    Cursor->OnTextChange = [this](const void* sender) { HeaderFooterChange(sender); };
}
TOOCalcPageStyle::~TOOCalcPageStyle() = default;

void TOOCalcPageStyle::HeaderFooterChange(const void*) {
    // Nothing is written while Content is empty.
    if (Content.isEmpty())
        return;
    static const char* const kParts[] = {"LeftPageHeaderContent", "RightPageHeaderContent",
                                         "LeftPageFooterContent", "RightPageFooterContent"};
    // Parts 1 to 12 map three to a property: 1–3 left header, 4–6 right header, 7–9 left footer
    // and 10–12 right footer. Any other value writes nothing.
    if (HeaderFooterPart < 1 || HeaderFooterPart > 12)
        return;
    const QString property = QString::fromLatin1(kParts[(HeaderFooterPart - 1) / 3]);
    PageStyleObject.call(QStringLiteral("SetPropertyValue"), {property, Content});
}

TOOCalcPageStyles::TOOCalcPageStyles() : PageStyleItem(std::make_unique<TOOCalcPageStyle>()) {}
TOOCalcPageStyles::~TOOCalcPageStyles() = default;

// Each step swallows its own errors, so disconnecting is tried even when closing fails. Nothing is
// closed when no document is held.
void CloseQuietly(TOpenOffice& office) {
    try {
        if (!office.Document.isEmpty())
            office.CloseDocument();
    } catch (...) {
    }
    try {
        office.SetConnected(false);
    } catch (...) {
    }
}
