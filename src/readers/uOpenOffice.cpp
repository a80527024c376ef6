#include "uOpenOffice.h"

#include "platform/automation/Automation.h"

#include <QFileInfo>

namespace {

const QString kPropertyValueType = QStringLiteral("com.sun.star.beans.PropertyValue");

bool hasDriveLetter(const QString& path) {
    return path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 128;
}

QString asciiUpper(QString text) {
    for (QChar& ch : text)
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - 'a' + 'A');
    return text;
}

// The extension of the last path component, dot included; empty when it has none.
QString extensionOf(const QString& fileName) {
    const qsizetype nameStart = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\')) + 1;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot >= nameStart ? fileName.mid(dot) : QString();
}

} // namespace

TLoadOptions::TLoadOptions(std::initializer_list<TLoadOption> options) {
    for (TLoadOption option : options)
        bits_ |= static_cast<uint8_t>(1u << option);
}

QString FileNameToURL(const QString& Path) {
    const bool drive = hasDriveLetter(Path);
    const QString path =
        drive || Path.startsWith(u'/') || Path.startsWith(u'\\') ? Path : QFileInfo(Path).absoluteFilePath();
    QString url = drive ? QStringLiteral("file://localhost/") : QStringLiteral("file://localhost");
    for (const QChar ch : path) {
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
    SetConnected(false);
    NumberFormats.reset();
}

void TOpenOffice::SetConnected(bool Connected) {
    if (!Connected) {
        Document.clear();
        Desktop.clear();
        ServiceManager.clear();
        return;
    }
    try {
        ServiceManager = CreateOleObject(QStringLiteral("com.sun.star.ServiceManager"));
        if (ServiceManager.isDispatch())
            Desktop = ServiceManager.call(QStringLiteral("CreateInstance"),
                                          {QStringLiteral("com.sun.star.frame.Desktop")});
    } catch (...) {
        // A missing or broken office is not reported here: the first call on the desktop says so.
        Desktop.clear();
        ServiceManager.clear();
    }
}

void TOpenOffice::AddProperty(OleVariant& Properties, const QString& Name, const OleVariant& Value) {
    const int index = Properties.highBound() + 1;
    Properties.redim(index);
    OleVariant record = ServiceManager.call(QStringLiteral("Bridge_GetStruct"), {kPropertyValueType});
    Properties.setElement(index, record);
    record.put(QStringLiteral("Name"), Name);
    record.put(QStringLiteral("Value"), Value);
}

void TOpenOffice::LoadDocument(const QString& FileName, TLoadOptions Options, uint8_t MacroMode) {
    const QString url = FileName.isEmpty() ? NewDocumentURL : FileNameToURL(FileName);
    OleVariant properties = OleVariant::array();
    if (Options.contains(loHidden))
        AddProperty(properties, QStringLiteral("Hidden"), true);
    if (Options.contains(loAsTemplate))
        AddProperty(properties, QStringLiteral("AsTemplate"), true);
    if (Options.contains(loReadOnly))
        AddProperty(properties, QStringLiteral("ReadOnly"), true);
    AddProperty(properties, QStringLiteral("MacroExecutionMode"), static_cast<int32_t>(MacroMode));
    OleVariant loaded = Desktop.call(QStringLiteral("LoadComponentFromURL"),
                                     {url, QStringLiteral("_blank"), int32_t{0}, properties});
    Document = loaded;
}

void TOpenOffice::SaveDocumentAs(const QString&, const QString&) {
    throw AbstractError();
}

void TOpenOffice::ExportToPDF(const QString& FileName) {
    const QString filter = FilterPrefix + QStringLiteral("_pdf_Export");
    const QString target = asciiUpper(extensionOf(FileName)) == QLatin1String(".PDF")
                               ? FileName
                               : FileName + QStringLiteral(".pdf");
    const QString url = FileNameToURL(target);
    OleVariant properties = OleVariant::array();
    AddProperty(properties, QStringLiteral("FilterName"), filter);
    AddProperty(properties, QStringLiteral("Overwrite"), true);
    Document.call(QStringLiteral("StoreToURL"), {url, properties});
}

void TOpenOffice::CloseDocument() {
    Document.call(QStringLiteral("Close"), {true});
    Document.clear();
    const OleVariant frames = Desktop.call(QStringLiteral("Frames"));
    if (frames.call(QStringLiteral("Count")).toInt() == 0) {
        Desktop.call(QStringLiteral("Terminate"));
        SetConnected(false);
    }
}

// ------------------------------------------------------------------ TOOCalc

TOOCalc::TOOCalc() {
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

void TOOCalc::SaveDocumentAs(const QString& FileName, const QString& FormatName) {
    QString filter = QStringLiteral("calc8");
    QString extension = QStringLiteral(".ods");
    const QString given = asciiUpper(extensionOf(FileName));
    if (FormatName == QLatin1String("Excel97") || given == QLatin1String(".XLS")) {
        filter = QStringLiteral("MS Excel 97");
        extension = QStringLiteral(".xls");
    }
    if (FormatName == QLatin1String("Calc") || given == QLatin1String(".ODS")) {
        filter = QStringLiteral("calc8");
        extension = QStringLiteral(".ods");
    }
    const QString target = given != asciiUpper(extension) ? FileName + extension : FileName;
    const QString url = FileNameToURL(target);
    OleVariant properties = OleVariant::array();
    AddProperty(properties, QStringLiteral("FilterName"), filter);
    AddProperty(properties, QStringLiteral("Overwrite"), true);
    Document.call(QStringLiteral("StoreAsURL"), {url, properties});
}

TOOCalcSheets* TOOCalc::Sheets() {
    CalcSheets->Document = Document;
    return CalcSheets.get();
}

// ------------------------------------------------------------------ sheets and cells

TOOCalcSheets::TOOCalcSheets() : SheetItem(std::make_unique<TOOCalcSheet>()) {}
TOOCalcSheets::~TOOCalcSheets() = default;

TOOCalcSheet* TOOCalcSheets::Sheet(int32_t Index) {
    const OleVariant sheets = Document.call(QStringLiteral("GetSheets"));
    const OleVariant sheet = sheets.call(QStringLiteral("GetByIndex"), {Index});
    SheetItem->SheetObject = sheet;
    SheetItem->Document = Document;
    return SheetItem.get();
}

TOOCalcSheet::TOOCalcSheet()
    : Columns(std::make_unique<TOOCalcColumns>()), Rows(std::make_unique<TOOCalcRows>()),
      CellItem(std::make_unique<TOOCalcCell>()), RangeItem(std::make_unique<TOOCalcCellRange>()) {}
TOOCalcSheet::~TOOCalcSheet() = default;

TOOCalcCell* TOOCalcSheet::Cell(const QString& Name) {
    if (Name.contains(u':'))
        throw AppError(QStringLiteral("Try to return CellRange, expect Cell."));
    const OleVariant cell = SheetObject.call(QStringLiteral("GetCellRangeByName"), {Name});
    CellItem->CellObject = cell;
    CellItem->SheetObject = SheetObject;
    CellItem->Document = Document;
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
    const uint32_t bits = static_cast<uint32_t>(Color);
    const uint32_t red = bits & 0xFF;
    const uint32_t green = (bits >> 8) & 0xFF;
    const uint32_t blue = (bits >> 16) & 0xFF;
    CellObject.put(QStringLiteral("CellBackColor"), static_cast<int32_t>(red * 65536 + green * 256 + blue));
}

QString TOOCalcCell::GetString() {
    return CellObject.call(QStringLiteral("GetString")).toString();
}

void TOOCalcCell::SetString(const QString& Text) {
    CellObject.call(QStringLiteral("SetString"), {Text});
}

double TOOCalcCell::GetValue() {
    return CellObject.call(QStringLiteral("GetValue")).toDouble();
}

TOOCalcCellRange::TOOCalcCellRange() : TableBorder(std::make_unique<TOOTableBorder>()) {}
TOOCalcCellRange::~TOOCalcCellRange() = default;

// ------------------------------------------------------------------ the rest of the tree

TOOParaProperties::TOOParaProperties()
    : Margin(std::make_unique<TOOParaMargin>()), BorderDistance(std::make_unique<TOOBorderDistance>()) {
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
    if (Content.isEmpty())
        return;
    static const char* const kParts[] = {"LeftPageHeaderContent", "RightPageHeaderContent",
                                         "LeftPageFooterContent", "RightPageFooterContent"};
    if (HeaderFooterPart < 1 || HeaderFooterPart > 12)
        return;
    const QString property = QString::fromLatin1(kParts[(HeaderFooterPart - 1) / 3]);
    PageStyleObject.call(QStringLiteral("SetPropertyValue"), {property, Content});
}

TOOCalcPageStyles::TOOCalcPageStyles() : PageStyleItem(std::make_unique<TOOCalcPageStyle>()) {}
TOOCalcPageStyles::~TOOCalcPageStyles() = default;
