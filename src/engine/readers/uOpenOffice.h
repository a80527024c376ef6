#pragma once

// The office suite connection and the spreadsheet document model, driven by late-bound automation.
// Every wrapper owns exactly one child of each kind, built with it; an accessor re-points that child at
// the office object asked for and returns it, so the caller never frees what an accessor returns and a
// returned wrapper is valid until the next call of the same accessor on the same parent.

#include "engine/readers/CalcDocumentState.h"
#include "platform/automation/OleVariant.h"
#include "platform/errors/AppError.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

// ------------------------------------------------------------------ common

enum TLoadOption : uint8_t { loHidden = 0, loAsTemplate = 1, loReadOnly = 2 };

// A set of load options held in one byte (loHidden is bit 0).
class TLoadOptions {
public:
    TLoadOptions() = default;
    TLoadOptions(std::initializer_list<TLoadOption> options);
    bool contains(TLoadOption option) const { return bits_ & (1u << option); }
    uint8_t toByte() const { return bits_; }

private:
    uint8_t bits_ = 0;
};

// Calling an operation that a class leaves to its descendants.
class AbstractError : public AppError {
public:
    AbstractError() : AppError(QStringLiteral("Abstract Error")) {}
};

// The save of a document in place would change what its cells show (a date format the office's export
// writes differently, and that could not be kept): the file was not replaced. text() says in Russian
// which cells would change and how.
class SaveWouldChangeCells : public AppError {
public:
    using AppError::AppError;
};

// A path as the office's file URL. A path with a drive letter: "file://localhost/" followed by the path
// with backslashes as slashes; an absolute POSIX path: "file://localhost" followed by the path (a relative
// one is made absolute first). Spaces become "%20", letters outside ASCII pass unchanged. "%", "#" and "?"
// are escaped too: the office would read them as an escape, a fragment and a query, and never find the file.
QString FileNameToURL(const QString& Path);

using TNotifyEvent = std::function<void(const void* Sender)>;
using TChangeEvent = std::function<void(const void* Sender, int Value)>;

// ------------------------------------------------------------------ small wrappers

class TOONumberFormats {
public:
    OleVariant FormatsObject;
};

class TOOCharProperties {
public:
    OleVariant PropsObject;
    TNotifyEvent OnChange;
};

class TOOMargin {
public:
    OleVariant MarginObject;
    TChangeEvent OnChange;
};

class TOOParaMargin {
public:
    OleVariant MarginObject;
    TChangeEvent OnChange;
};

class TOOBorder {
public:
    virtual ~TOOBorder() = default;
    OleVariant BorderObject;
    TChangeEvent OnChange;
};

class TOOBorderDistance : public TOOBorder {};
class TOOHeaderBorderDistance : public TOOBorder {};

class TOOParaProperties {
public:
    TOOParaProperties();
    ~TOOParaProperties();
    std::unique_ptr<TOOParaMargin> Margin;
    std::unique_ptr<TOOBorderDistance> BorderDistance;
    OleVariant PropsObject;
    // Also raised, with this object as sender, when the margin or the border distance reports a change.
    TChangeEvent OnChange;
};

class TOOTableBorder {
public:
    OleVariant BorderObject;
};

class TOOCalcRowCol {
public:
    virtual ~TOOCalcRowCol() = default;
    OleVariant RowColObject;
};
class TOOCalcColumn : public TOOCalcRowCol {};
class TOOCalcRow : public TOOCalcRowCol {};

class TOOCalcColumns {
public:
    TOOCalcColumns();
    std::unique_ptr<TOOCalcColumn> ColumnItem;
    OleVariant ColumnsObject;
};

class TOOCalcRows {
public:
    TOOCalcRows();
    std::unique_ptr<TOOCalcRow> RowItem;
    OleVariant RowsObject;
};

// ------------------------------------------------------------------ cells

class TOOBaseCell {
public:
    TOOBaseCell();
    virtual ~TOOBaseCell();
    virtual TOOCharProperties* CharProperties();
    virtual TOOParaProperties* ParaProperties();

    std::unique_ptr<TOOCharProperties> CharProps;
    std::unique_ptr<TOOParaProperties> ParaProps;
    std::unique_ptr<TOOBorder> Border;
    OleVariant CellObject; // the cell, or for a range the range
};

class TOOCalcBaseCell : public TOOBaseCell {
public:
    // Color is a desktop colour value (red in the lowest byte); the office wants red in the third byte.
    // A cell reached by its name through the document's sheets gets the colour when the document applies
    // its pending colours (at the latest before it is stored); any other cell or range at once.
    void SetCellBackColor(int32_t Color);

    OleVariant Document;
    OleVariant SheetObject;

protected:
    friend class TOOCalcSheet;
    // The document's state when the cell was reached through the model (its writes drop the snapshots).
    std::shared_ptr<calc::CalcDocumentState> State;
};

// Reads are answered from the document's read snapshot when the cell lies in it, else by the office.
class TOOCalcCell : public TOOCalcBaseCell {
public:
    QString GetString();
    // Drops the document's read snapshots: the texts may change.
    void SetString(const QString& Text);
    double GetValue();
    // The cell's value when it holds a number (or a formula giving one); nothing when it holds a text or
    // is empty, so that a caller can read the text instead of taking the 0 that GetValue gives.
    std::optional<double> GetNumber();
};

class TOOCalcCellRange : public TOOCalcBaseCell {
public:
    TOOCalcCellRange();
    ~TOOCalcCellRange() override;
    std::unique_ptr<TOOTableBorder> TableBorder;
};

// ------------------------------------------------------------------ sheets

class TOOCalcSheet {
public:
    TOOCalcSheet();
    ~TOOCalcSheet();
    // The sheet's one cell wrapper, pointed at the cell of that name; a range name raises AppError.
    // A plain name (D12) on a sheet reached through the document's sheets binds the wrapper without an
    // office call: the office's cell is asked for only when a call has to reach it. Any other name goes
    // to the office at once, so that its errors stay the office's own.
    TOOCalcCell* Cell(const QString& Name);

    std::unique_ptr<TOOCalcColumns> Columns;
    std::unique_ptr<TOOCalcRows> Rows;
    std::unique_ptr<TOOCalcCell> CellItem;
    std::unique_ptr<TOOCalcCellRange> RangeItem;
    OleVariant SheetObject;
    OleVariant Document;

private:
    friend class TOOCalcSheets;
    std::shared_ptr<calc::CalcDocumentState> State;
    int32_t Index = -1;
    OleVariant BoundSheet; // the sheet the state knows; SheetObject set from outside differs from it
};

class TOOCalcSheets {
public:
    TOOCalcSheets();
    ~TOOCalcSheets();
    // The one sheet wrapper, pointed at the sheet with that index (counted from 0). The document's sheet
    // objects are asked of the office once per loaded document.
    TOOCalcSheet* Sheet(int32_t Index);

    std::unique_ptr<TOOCalcSheet> SheetItem;
    OleVariant Document;

private:
    friend class TOOCalc;
    std::shared_ptr<calc::CalcDocumentState> State;
};

// ------------------------------------------------------------------ cursors and page styles

class TOOBaseCursor {
public:
    TOOBaseCursor();
    virtual ~TOOBaseCursor();
    virtual void GotoEnd(bool Expand);

    std::unique_ptr<TOOCharProperties> CharProps;
    std::unique_ptr<TOOParaProperties> ParaProps;
    OleVariant CursorObject;
    TNotifyEvent OnCharChange;
    TNotifyEvent OnParaChange;
};

class TOOTextCursor : public TOOBaseCursor {
public:
    // Moves to the end; without Expand the selection is then collapsed to the end.
    void GotoEnd(bool Expand) override;
    void CollapseToEnd();

    TNotifyEvent OnTextChange;
};

class TOOModelCursor : public TOOTextCursor {};

class TOOPageStyle {
public:
    TOOPageStyle();
    virtual ~TOOPageStyle();
    std::unique_ptr<TOOHeaderBorderDistance> HeaderBorderDistance;
    std::unique_ptr<TOOMargin> Margin;
    OleVariant PageStyleObject;
};

class TOOCalcPageStyle : public TOOPageStyle {
public:
    TOOCalcPageStyle();
    ~TOOCalcPageStyle() override;
    // Writes Content into the header or footer part that HeaderFooterPart selects (1..12); bound to the
    // cursor's character and text change notifications.
    void HeaderFooterChange(const void* Sender);

    std::unique_ptr<TOOModelCursor> Cursor;
    uint8_t HeaderFooterPart = 0;
    OleVariant Content;
};

class TOOPageStyles {
public:
    virtual ~TOOPageStyles() = default;
    OleVariant StylesObject;
};

class TOOCalcPageStyles : public TOOPageStyles {
public:
    TOOCalcPageStyles();
    ~TOOCalcPageStyles() override;
    std::unique_ptr<TOOCalcPageStyle> PageStyleItem;
};

class TOOPrinter {
public:
    virtual ~TOOPrinter() = default;
    OleVariant PrinterObject;
    int32_t Copies = 1;
    QString PrinterName;
    bool Collate = false;
    QString Pages;
};

class TOOCalcPrinter : public TOOPrinter {};

// ------------------------------------------------------------------ documents

// The connection to the office suite: its server, its desktop and one loaded document.
class TOpenOffice {
public:
    TOpenOffice();
    virtual ~TOpenOffice();
    TOpenOffice(const TOpenOffice&) = delete;
    TOpenOffice& operator=(const TOpenOffice&) = delete;

    // true starts the server and the desktop (a failure leaves both empty and is not reported here, see
    // RequireConnected); false drops the document, the desktop and the server without closing anything in
    // the office.
    void SetConnected(bool Connected);
    // Raises AppError (OfficeMissing or OfficeNotStarted, with what was tried and the office's answer)
    // when connecting left no desktop; nothing when connected.
    void RequireConnected() const;
    virtual void LoadDocument(const QString& FileName, TLoadOptions Options, uint8_t MacroMode);
    // After LoadDocument: raises AppError (DocumentUnreadable) naming the file when no document was
    // loaded (the office answers a password-protected or damaged file with none) or when the document
    // is not of this class's kind (a text file named .xls opened as a text document). The document, if
    // any, stays loaded for the caller to close.
    void RequireDocument(const QString& FileName) const;
    // True when the loaded document can be written back into the very file with the filter that read
    // it: SaveDocumentAs(FileName, "") keeps the name and stores in that format (an .xlsx read through
    // either of the office's Office Open XML filters counts as such), the filter can write, and the
    // document is not read-only. Otherwise false, and *why (when given) says in Russian why the file
    // must not be saved (read by another filter, a filter that only reads, read-only).
    bool CanSaveInPlace(const QString& FileName, QString* why) const;
    // The filter the office read the loaded document with; empty for a new document.
    QString LoadedFilter() const;
    virtual void SaveDocumentAs(const QString& FileName, const QString& FormatName);
    virtual void ExportToPDF(const QString& FileName);
    // Closes the document; ends the office and disconnects when no window of the office is left.
    void CloseDocument();

    QString NewDocumentURL;
    QString FilterPrefix;
    std::unique_ptr<TOONumberFormats> NumberFormats;
    OleVariant ServiceManager;
    OleVariant Desktop;
    OleVariant Document;

protected:
    // Appends a property value record from the server to the array.
    void AddProperty(OleVariant& Properties, const QString& Name, const OleVariant& Value);
    // The filter and the file SaveDocumentAs writes; an empty filter when this class stores nothing.
    virtual QString SaveFilter(const QString& FileName, const QString& FormatName, QString* Target) const;
    // The service every document of this class supports; empty when any document will do.
    virtual QString DocumentService() const { return {}; }
    // Called before the document is stored in any form.
    virtual void BeforeStore() {}
    // Called when the document is closed, replaced or dropped.
    virtual void DocumentReleased() {}

private:
    // Why the last connect left no desktop, for RequireConnected.
    ErrorKind ConnectFailureKind = ErrorKind::OfficeNotStarted;
    QString ConnectFailure = QStringLiteral("SetConnected(true) was not called");
};

// A spreadsheet document.
class TOOCalc : public TOpenOffice {
public:
    TOOCalc();
    ~TOOCalc() override;
    // Stores in the legacy format for an .xls name (or FormatName "Excel97"), in Office Open XML for an
    // .xlsx name (FormatName empty or any other text), else in the office's own. Pending colours are
    // applied first.
    void SaveDocumentAs(const QString& FileName, const QString& FormatName) override;
    // Saves the document over FileName with the filter that read it (see CanSaveInPlace) leaving nothing
    // else beside it, even when the program is killed half-way: the office stores into a private
    // temporary folder, and the stored file is copied next to FileName under a name of this program's
    // own and moved over it in one step, keeping its permissions. The stored file is opened again first
    // and must show every cell's text as the document does (but for cells whose formula shows the time, a
    // random number or the file's place, see dropVolatileCells): date formats that the export would change
    // are rewritten to keep their separators (quoteDateSeparators) and stored again, and what still
    // differs raises SaveWouldChangeCells. Raises AppError when any step fails; FileName is then as it
    // was.
    void SaveInPlace(const QString& FileName);
    // Removes what a run of this program killed while saving left beside FileName.
    static void RemoveSaveLeftovers(const QString& FileName);
    TOOCalcSheets* Sheets();
    // Applies the colours set on cells and not yet applied, one office call per colour and sheet.
    // Storing the document does it too; closing the document drops what is still pending.
    void ApplyPendingColors();

    // Whether cell reads are answered from a snapshot fetched per sheet and colours queued (default);
    // off, every read and colour is one office call chain (for comparing the two).
    void SetReadSnapshot(bool On);
    // Snapshots fetched for the current document (for tests and the benchmark).
    int SnapshotFetches() const { return State ? State->snapshotFetches() : 0; }

    std::unique_ptr<TOOCalcCell> CellItem;
    std::unique_ptr<TOOCalcSheets> CalcSheets;
    std::unique_ptr<TOOCalcPageStyles> PageStyles;
    std::unique_ptr<TOOCalcPrinter> Printer;

protected:
    QString SaveFilter(const QString& FileName, const QString& FormatName, QString* Target) const override;
    QString DocumentService() const override;
    void BeforeStore() override { ApplyPendingColors(); }
    void DocumentReleased() override;

private:
    // Stores the document under Target with that filter, replacing a file there.
    void StoreWithFilter(const QString& Target, const QString& Filter);
    // The displayed texts of the stored file, opened hidden and read-only by this office and closed.
    calc::DocumentTexts StoredTexts(const QString& Stored);
    // The state of the loaded document, made on first use and dropped with the document.
    std::shared_ptr<calc::CalcDocumentState> DocumentState();
    std::shared_ptr<calc::CalcDocumentState> State;
    bool UseSnapshot = true;
};

// The office as it was before a command: the document closed without storing anything, the connection
// ended. Used after a failure, so a second failure here is swallowed and does not hide the first one.
void CloseQuietly(TOpenOffice& office);
