#include "platform/SpreadsheetReader.h"

#include "platform/Gbk.h"
#include "platform/XlsBiff.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cmath>
#include <freexl.h>
#include <minizip/unzip.h>

namespace tavrin {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Why a file cannot be read, as the user is told.
const QString kWhyMissing = QStringLiteral("文件不存在或无法打开");
const QString kWhyEmpty = QStringLiteral("文件是空的");
const QString kWhyNotWorkbook = QStringLiteral("文件不是Excel工作簿，可能是改了扩展名的其他文件");
const QString kWhyDamaged = QStringLiteral("文件不完整或已损坏");
const QString kWhyEncrypted = QStringLiteral("工作簿设有密码保护");
const QString kWhyOldXls = QStringLiteral("文件已损坏，或是不支持的早期Excel格式");

QString whyNoSheet(const QString &sheet) { return QStringLiteral("工作簿中没有名为【") + sheet + QStringLiteral("】的表格"); }

// Puts a text into the cell (row, col), growing the table as needed.
void putCell(SheetCells &cells, int row, int col, const QString &text)
{
    if (text.isEmpty())
        return;
    while (cells.size() <= row)
        cells.append(QStringList());
    QStringList &r = cells[row];
    while (r.size() <= col)
        r.append(QString());
    r[col] = text;
}

enum class FileKind { Zip, Compound, Other, Empty, Missing };

FileKind sniff(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || QFileInfo(path).isDir())
        return FileKind::Missing;
    const QByteArray head = f.read(8);
    if (head.isEmpty())
        return FileKind::Empty;
    if (head.startsWith("PK\x03\x04"))
        return FileKind::Zip;
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return FileKind::Compound;
    return FileKind::Other;
}

// ---- .xlsx -------------------------------------------------------------------------------------

// Parts larger than this are refused rather than unpacked (a workbook of a million cells stays
// far below it).
constexpr qint64 kMaxPartBytes = 512LL * 1024 * 1024;

class ZipFile {
public:
    explicit ZipFile(const QString &path) : m_zip(unzOpen(QFile::encodeName(path).constData())) {}
    ~ZipFile()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    ZipFile(const ZipFile &) = delete;
    ZipFile &operator=(const ZipFile &) = delete;
    bool isOpen() const { return m_zip != nullptr; }

    // The unpacked part; no value when it is missing, too large or damaged.
    std::optional<QByteArray> part(const QString &name)
    {
        if (!m_zip || unzLocateFile(m_zip, name.toUtf8().constData(), 2) != UNZ_OK)
            return std::nullopt;
        unz_file_info info;
        if (unzGetCurrentFileInfo(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            qint64(info.uncompressed_size) > kMaxPartBytes)
            return std::nullopt;
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return std::nullopt;
        QByteArray out;
        out.reserve(qsizetype(info.uncompressed_size));
        char buf[65536];
        int n;
        while ((n = unzReadCurrentFile(m_zip, buf, sizeof buf)) > 0) {
            out.append(buf, n);
            if (out.size() > kMaxPartBytes)
                break;
        }
        const bool crcOk = unzCloseCurrentFile(m_zip) == UNZ_OK;
        if (n < 0 || !crcOk || out.size() > kMaxPartBytes)
            return std::nullopt;
        return out;
    }

private:
    unzFile m_zip;
};

// A relationship target as a part name: absolute targets lose their "/", relative ones are taken
// from the folder of the part that refers to them; "." and ".." are resolved.
QString resolvePart(const QString &fromFolder, const QString &target)
{
    const QString joined = target.startsWith(QLatin1Char('/')) ? target.mid(1) : fromFolder + target;
    QStringList out;
    for (const QString &piece : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << piece;
    }
    return out.join(QLatin1Char('/'));
}

QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

struct Relation {
    QString type;     // the type URI
    QString target;   // the part name
};

// The relations of a part (its .rels file) by id, targets resolved to part names; external
// targets are left out.
QHash<QString, Relation> readRelations(ZipFile &zip, const QString &part)
{
    QHash<QString, Relation> out;
    const QString folder = folderOf(part);
    const auto xml = zip.part(folder + QStringLiteral("_rels/") + part.mid(folder.size()) + QStringLiteral(".rels"));
    if (!xml)
        return out;
    QXmlStreamReader x(*xml);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != QLatin1String("Relationship"))
            continue;
        const auto a = x.attributes();
        if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        out.insert(a.value(QLatin1String("Id")).toString(),
                   Relation{a.value(QLatin1String("Type")).toString(),
                            resolvePart(folder, a.value(QLatin1String("Target")).toString())});
    }
    return out;
}

// The main part of the package (the workbook), from the package relations.
QString workbookPart(ZipFile &zip)
{
    const auto xml = zip.part(QStringLiteral("_rels/.rels"));
    if (xml) {
        QXmlStreamReader x(*xml);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship") &&
                x.attributes().value(QLatin1String("Type")).endsWith(QLatin1String("/officeDocument")))
                return resolvePart(QString(), x.attributes().value(QLatin1String("Target")).toString());
        }
    }
    return QStringLiteral("xl/workbook.xml");
}

// The text of a string item (<si> or <is>): its <t> and its runs' <t>, phonetic runs left out.
// The reader stands on the item's start element and ends on its end element.
QString readStringItem(QXmlStreamReader &x)
{
    QString text;
    const QString item = x.name().toString();
    int skipDepth = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (skipDepth > 0 || x.name() == QLatin1String("rPh") || x.name() == QLatin1String("phoneticPr")) {
                ++skipDepth;
                continue;
            }
            if (x.name() == QLatin1String("t"))
                text += x.readElementText();
        } else if (x.isEndElement()) {
            if (skipDepth > 0) {
                --skipDepth;
                continue;
            }
            if (x.name() == item)
                break;
        }
    }
    return text;
}

QStringList readSharedStrings(ZipFile &zip, const QString &part)
{
    QStringList out;
    const auto xml = zip.part(part);
    if (!xml)
        return out;
    QXmlStreamReader x(*xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si"))
            out << readStringItem(x);
    }
    return out;
}

enum class NumberLook { Plain, Date, DateTime, Time };

// What a number format shows: dates, times or a plain number. Quoted texts, escaped characters,
// bracketed parts ([Red], [$-804]) and the characters after "_" and "*" are not format letters.
NumberLook lookOfFormatCode(const QString &code)
{
    bool date = false, time = false, month = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (!inside.isEmpty() && (inside.at(0) == QLatin1Char('h') || inside.at(0) == QLatin1Char('m') ||
                                      inside.at(0) == QLatin1Char('s')))
                time = true;   // elapsed time [h]:mm
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char(';')) {
            break;   // the first section decides
        } else if (c == QLatin1Char('y') || c == QLatin1Char('d')) {
            date = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            time = true;
        } else if (c == QLatin1Char('m')) {
            month = true;
        }
    }
    if (month && !time)
        date = true;
    if (date && time)
        return NumberLook::DateTime;
    if (date)
        return NumberLook::Date;
    if (time)
        return NumberLook::Time;
    return NumberLook::Plain;
}

NumberLook lookOfBuiltInFormat(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return NumberLook::Date;
    if (id == 22)
        return NumberLook::DateTime;
    if ((id >= 18 && id <= 21) || id == 32 || id == 33 || (id >= 45 && id <= 47))
        return NumberLook::Time;
    return NumberLook::Plain;
}

// The look of each cell style (index of <cellXfs>).
QList<NumberLook> readCellStyles(ZipFile &zip, const QString &part)
{
    QList<NumberLook> out;
    const auto xml = zip.part(part);
    if (!xml)
        return out;
    QHash<int, QString> codes;
    QXmlStreamReader x(*xml);
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const auto a = x.attributes();
            if (x.name() == QLatin1String("numFmt")) {
                codes.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
            } else if (x.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                out << (codes.contains(id) ? lookOfFormatCode(codes.value(id)) : lookOfBuiltInFormat(id));
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return out;
}

QString serialDateText(double serial, NumberLook look, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.0)   // beyond 9999-12-31
        return SheetNumberText(serial);
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days >= 61)
        date = QDate(1899, 12, 30).addDays(days);   // serial 60 is the 29th of February 1900 that never was
    else
        date = QDate(1899, 12, 31).addDays(days);
    const QString timeText = QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss"));
    switch (look) {
    case NumberLook::Time:
        return timeText;
    case NumberLook::DateTime:
        if (seconds != 0)
            return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + timeText;
        [[fallthrough]];
    default:
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    }
}

// "A1" as zero-based row and column; false when it is not a cell reference.
bool parseReference(QStringView ref, int *row, int *col)
{
    qsizetype i = 0;
    qint64 c = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (c > 16384)
            return false;
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (c == 0 || !ok || r < 1 || r > 1048576)
        return false;
    *row = r - 1;
    *col = int(c - 1);
    return true;
}

struct Workbook {
    QStringList names;
    QStringList parts;   // the sheet part of each name
    QString folder;      // of the workbook part (shared strings and styles are found through it)
    QString sharedStringsPart, stylesPart;
    bool date1904 = false;
};

std::optional<Workbook> readWorkbook(ZipFile &zip, QString *error)
{
    const QString part = workbookPart(zip);
    const auto xml = zip.part(part);
    if (!xml) {
        setError(error, kWhyNotWorkbook);
        return std::nullopt;
    }
    const auto rels = readRelations(zip, part);
    Workbook wb;
    wb.folder = folderOf(part);
    QXmlStreamReader x(*xml);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        const auto a = x.attributes();
        if (x.name() == QLatin1String("workbookPr")) {
            const auto v = a.value(QLatin1String("date1904"));
            wb.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (x.name() == QLatin1String("sheet")) {
            QString rid;
            for (const QXmlStreamAttribute &attr : a)
                if (attr.name() == QLatin1String("id") && !attr.prefix().isEmpty())
                    rid = attr.value().toString();
            wb.names << a.value(QLatin1String("name")).toString();
            wb.parts << rels.value(rid).target;
        }
    }
    if (x.hasError()) {
        setError(error, kWhyDamaged);
        return std::nullopt;
    }
    // Shared strings and styles by their relation types, with the usual names as fall-back.
    for (const Relation &rel : rels) {
        if (rel.type.endsWith(QLatin1String("/sharedStrings")))
            wb.sharedStringsPart = rel.target;
        else if (rel.type.endsWith(QLatin1String("/styles")))
            wb.stylesPart = rel.target;
    }
    if (wb.sharedStringsPart.isEmpty())
        wb.sharedStringsPart = wb.folder + QStringLiteral("sharedStrings.xml");
    if (wb.stylesPart.isEmpty())
        wb.stylesPart = wb.folder + QStringLiteral("styles.xml");
    return wb;
}

std::optional<SheetCells> readXlsxSheet(const QString &path, const QString &sheet, QString *error)
{
    ZipFile zip(path);
    if (!zip.isOpen()) {
        setError(error, kWhyDamaged);
        return std::nullopt;
    }
    const auto wb = readWorkbook(zip, error);
    if (!wb)
        return std::nullopt;
    const qsizetype index = wb->names.indexOf(sheet);
    if (index < 0) {
        setError(error, whyNoSheet(sheet));
        return std::nullopt;
    }
    const auto xml = zip.part(wb->parts.at(index));
    if (!xml) {
        setError(error, kWhyDamaged);
        return std::nullopt;
    }
    const QStringList shared = readSharedStrings(zip, wb->sharedStringsPart);
    const QList<NumberLook> styles = readCellStyles(zip, wb->stylesPart);

    SheetCells cells;
    QXmlStreamReader x(*xml);
    int row = -1, col = -1;
    QString type, value;
    int style = 0;
    bool haveValue = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const auto a = x.attributes();
            if (x.name() == QLatin1String("row")) {
                bool ok = false;
                const int r = a.value(QLatin1String("r")).toInt(&ok);
                row = ok && r >= 1 && r <= 1048576 ? r - 1 : row + 1;
                col = -1;
            } else if (x.name() == QLatin1String("c")) {
                int r = row, c = col + 1;
                const auto ref = a.value(QLatin1String("r"));
                if (!ref.isEmpty() && !parseReference(ref, &r, &c)) {
                    setError(error, kWhyDamaged);
                    return std::nullopt;
                }
                row = r;
                col = c;
                type = a.value(QLatin1String("t")).toString();
                style = a.value(QLatin1String("s")).toInt();
                value.clear();
                haveValue = false;
            } else if (x.name() == QLatin1String("v")) {
                value = x.readElementText();
                haveValue = true;
            } else if (x.name() == QLatin1String("is")) {
                value = readStringItem(x);
                haveValue = true;
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("c") && haveValue && row >= 0) {
            QString text;
            if (type == QLatin1String("s")) {
                text = shared.value(value.trimmed().toInt());
            } else if (type == QLatin1String("b")) {
                text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == QLatin1String("str") || type == QLatin1String("inlineStr") ||
                       type == QLatin1String("e")) {
                text = value;
            } else if (type == QLatin1String("d")) {
                const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODate);
                text = dt.isValid() && dt.time() == QTime(0, 0)
                           ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                           : value.trimmed().replace(QLatin1Char('T'), QLatin1Char(' '));
            } else {
                bool ok = false;
                const double d = value.trimmed().toDouble(&ok);
                const NumberLook look = styles.value(style, NumberLook::Plain);
                if (!ok)
                    text = value;
                else if (look == NumberLook::Plain)
                    text = SheetNumberText(d);
                else
                    text = serialDateText(d, look, wb->date1904);
            }
            putCell(cells, row, col, text);
        }
    }
    if (x.hasError()) {
        setError(error, kWhyDamaged);
        return std::nullopt;
    }
    return cells;
}

std::optional<QStringList> readXlsxSheetNames(const QString &path, QString *error)
{
    ZipFile zip(path);
    if (!zip.isOpen()) {
        setError(error, kWhyDamaged);
        return std::nullopt;
    }
    const auto wb = readWorkbook(zip, error);
    if (!wb)
        return std::nullopt;
    return wb->names;
}

// ---- .xls --------------------------------------------------------------------------------------

// Files larger than this are refused rather than read (an .xls holds at most 65536 rows).
constexpr qint64 kMaxXlsBytes = 256LL * 1024 * 1024;

QString whyOfXls(xls::Error e)
{
    switch (e) {
    case xls::Error::NotCompound:
    case xls::Error::NoWorkbook:
        return kWhyNotWorkbook;
    case xls::Error::Encrypted:
        return kWhyEncrypted;
    case xls::Error::OldFormat:
        return kWhyOldXls;
    default:
        return kWhyDamaged;
    }
}

// Workbooks older than Excel 97 (BIFF5 and before) are read by freexl.
class FreeXlFile {
public:
    explicit FreeXlFile(const QString &path) { m_rc = freexl_open(QFile::encodeName(path).constData(), &m_handle); }
    ~FreeXlFile()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    FreeXlFile(const FreeXlFile &) = delete;
    FreeXlFile &operator=(const FreeXlFile &) = delete;
    // freexl 1.0.6 answers FREEXL_OK without a handle when it gives up inside the workbook.
    bool isOpen() const { return m_rc == FREEXL_OK && m_handle; }
    const void *handle() const { return m_handle; }

    QStringList sheetNames() const
    {
        QStringList out;
        unsigned int count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            return out;
        for (unsigned int i = 0; i < count && i < 65535; ++i) {
            const char *name = nullptr;
            out << (freexl_get_worksheet_name(m_handle, (unsigned short)i, &name) == FREEXL_OK && name
                        ? QString::fromUtf8(name)
                        : QString());
        }
        return out;
    }

private:
    const void *m_handle = nullptr;
    int m_rc = FREEXL_OK;
};

std::optional<SheetCells> readOldXlsSheet(const QString &path, const QString &sheet, QString *error)
{
    FreeXlFile xls(path);
    if (!xls.isOpen()) {
        setError(error, kWhyOldXls);
        return std::nullopt;
    }
    const qsizetype index = xls.sheetNames().indexOf(sheet);
    if (index < 0) {
        setError(error, whyNoSheet(sheet));
        return std::nullopt;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xls.handle(), (unsigned short)index) != FREEXL_OK ||
        freexl_worksheet_dimensions(xls.handle(), &rows, &columns) != FREEXL_OK) {
        setError(error, kWhyDamaged);
        return std::nullopt;
    }
    SheetCells cells;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(xls.handle(), r, c, &v) != FREEXL_OK)
                continue;
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = SheetNumberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
                break;
            default:
                break;
            }
            putCell(cells, int(r), int(c), text);
        }
    }
    return cells;
}

// The workbook of an .xls file; no value with *old set when it is older than Excel 97.
std::optional<xls::Workbook> openXls(const QString &path, bool *old, QString *error)
{
    *old = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, kWhyMissing);
        return std::nullopt;
    }
    if (f.size() > kMaxXlsBytes) {
        setError(error, kWhyDamaged);
        return std::nullopt;
    }
    xls::Error why = xls::Error::None;
    auto book = xls::Workbook::open(f.readAll(), &why);
    if (!book) {
        *old = why == xls::Error::OldFormat;
        setError(error, whyOfXls(why));
    }
    return book;
}

std::optional<QStringList> readXlsSheetNames(const QString &path, QString *error)
{
    bool old = false;
    const auto book = openXls(path, &old, error);
    if (book)
        return book->sheetNames();
    if (old) {
        FreeXlFile xls(path);
        if (xls.isOpen())
            return xls.sheetNames();
    }
    return std::nullopt;
}

std::optional<SheetCells> readXlsSheet(const QString &path, const QString &sheet, QString *error)
{
    bool old = false;
    const auto book = openXls(path, &old, error);
    if (!book)
        return old ? readOldXlsSheet(path, sheet, error) : std::nullopt;
    const qsizetype index = book->sheetNames().indexOf(sheet);
    if (index < 0) {
        setError(error, whyNoSheet(sheet));
        return std::nullopt;
    }
    xls::Error why = xls::Error::None;
    const auto found = book->sheet(index, &why);
    if (!found) {
        setError(error, whyOfXls(why));
        return std::nullopt;
    }
    SheetCells cells;
    QHash<int, NumberLook> looks;   // by xf
    for (const xls::Cell &c : *found) {
        QString text = c.text;
        if (c.number) {
            auto look = looks.constFind(c.xf);
            if (look == looks.constEnd()) {
                QString code;
                const int id = book->numberFormat(c.xf, &code);
                look = looks.insert(c.xf, id < 0 ? lookOfFormatCode(code) : lookOfBuiltInFormat(id));
            }
            text = *look == NumberLook::Plain ? SheetNumberText(c.value)
                                              : serialDateText(c.value, *look, book->date1904());
        }
        putCell(cells, c.row, c.col, text);
    }
    return cells;
}

} // namespace

// ---- Public ------------------------------------------------------------------------------------

bool IsWorkbookFileName(const QString &fileName)
{
    const QString name = fileName.trimmed().toUpper();
    return name.endsWith(QLatin1String(".XLS")) || name.endsWith(QLatin1String(".XLSX"));
}

std::optional<QStringList> ReadSheetNames(const QString &path, QString *error)
{
    switch (sniff(path)) {
    case FileKind::Zip:
        return readXlsxSheetNames(path, error);
    case FileKind::Compound:
        return readXlsSheetNames(path, error);
    case FileKind::Missing:
        setError(error, kWhyMissing);
        return std::nullopt;
    case FileKind::Empty:
        setError(error, kWhyEmpty);
        return std::nullopt;
    case FileKind::Other:
        break;
    }
    setError(error, kWhyNotWorkbook);
    return std::nullopt;
}

std::optional<SheetCells> ReadSheetCells(const QString &path, const QString &sheet, QString *error)
{
    switch (sniff(path)) {
    case FileKind::Zip:
        return readXlsxSheet(path, sheet, error);
    case FileKind::Compound:
        return readXlsSheet(path, sheet, error);
    case FileKind::Missing:
        setError(error, kWhyMissing);
        return std::nullopt;
    case FileKind::Empty:
        setError(error, kWhyEmpty);
        return std::nullopt;
    case FileKind::Other:
        break;
    }
    setError(error, kWhyNotWorkbook);
    return std::nullopt;
}

std::optional<SheetCells> ReadCsvCells(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, kWhyMissing);
        return std::nullopt;
    }
    return ParseCsv(DecodeCsvBytes(f.readAll()));
}

QString DecodeCsvBytes(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return FromGbk(bytes);
}

SheetCells ParseCsv(const QString &text)
{
    SheetCells rows;
    QStringList record;
    QString field;
    bool quoted = false;       // inside a quoted part
    bool anything = false;     // the record has begun
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            anything = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            anything = true;
        } else if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))) {
            if (c == QLatin1Char('\r'))
                ++i;
            record << field;
            rows << record;
            record.clear();
            field.clear();
            anything = false;
        } else {
            field += c;
            anything = true;
        }
    }
    if (anything || !field.isEmpty()) {
        record << field;
        rows << record;
    }
    // Trailing empty fields and rows carry no value, as in a sheet.
    for (QStringList &r : rows)
        while (!r.isEmpty() && r.last().isEmpty())
            r.removeLast();
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

QString SheetNumberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

} // namespace tavrin
