/*
 * Reads sheet names and cells from .xlsx, .xls and CSV files, and turns each failure into a
 * user-facing SheetError reason. The file's first bytes, not its extension, pick the reader: a zip
 * goes to the xlsx reader, a compound document to the xls workbook code here, and anything else
 * gets its error from errorOfKind. Each read fills one SheetSink, which applies the limits,
 * gathers the cells and keeps the first error; the public functions then either take its cells or
 * copy its error out. CSV bytes are decoded as UTF-8 or GBK before a quote-aware parser splits
 * them into records and fields.
 */
#include "platform/SpreadsheetReader.h"

#include "platform/Gbk.h"
#include "platform/SheetReading.h"
#include "platform/XlsBiff.h"
#include "platform/XlsxReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <limits>

namespace tavrin {

namespace {

using namespace sheetread;

// Callers may pass a null error pointer when only the emptiness of the returned optional matters
// to them.
void setError(SheetError *error, const SheetError &e)
{
    if (error)
        *error = e;
}

enum class FileKind { Zip, Compound, OldBiff, Other, Empty, Missing };

// A directory or an unopenable path counts as missing. Compound needs all eight bytes to match,
// while the other kinds need only a four-byte prefix.
FileKind sniff(const QString &path)
{
    QFile f(path);
    if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly))
        return FileKind::Missing;
    const QByteArray head = f.read(8);
    if (head.isEmpty())
        return FileKind::Empty;
    if (head.startsWith("PK\x03\x04"))
        return FileKind::Zip;
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return FileKind::Compound;
    // Excel 2 to 4 wrote their BOF record as the file's first bytes.
    if (head.startsWith(QByteArray::fromHex("09000400")) || head.startsWith(QByteArray::fromHex("09020600")) ||
        head.startsWith(QByteArray::fromHex("09040600")))
        return FileKind::OldBiff;
    return FileKind::Other;
}

// The error of a file that is not a zip or a compound document.
SheetError errorOfKind(FileKind kind)
{
    switch (kind) {
    case FileKind::Missing:
        return missing();
    case FileKind::Empty:
        return {SheetError::Kind::Empty, QStringLiteral("文件是空的")};
    case FileKind::OldBiff:
        return {SheetError::Kind::OldFormat, QStringLiteral("文件是不支持的早期Excel格式（Excel 4.0或更早）")};
    default:
        return notWorkbook();
    }
}

// ---- .xls --------------------------------------------------------------------------------------

// Files larger than this are refused rather than read (an .xls holds at most 65536 rows).
constexpr qint64 kMaxXlsBytes = 256LL * 1024 * 1024;

// Problems with no matching reason become Damaged, with the detail from the xls code when it gave
// one and a general text otherwise.
SheetError errorOfXls(const xls::Problem &p)
{
    switch (p.error) {
    case xls::Error::NotCompound:
    case xls::Error::NoWorkbook:
        return notWorkbook();
    case xls::Error::Encrypted:
        return encrypted();
    case xls::Error::OldFormat:
        return errorOfKind(FileKind::OldBiff);
    case xls::Error::TooManySheets:
        return tooManySheets();
    default:
        return damaged(p.detail.isEmpty() ? QStringLiteral("工作簿数据不完整") : p.detail);
    }
}

// Unlike the public functions, error must not be null here; both callers pass a local.
std::optional<xls::Workbook> openXls(const QString &path, bool strings, SheetError *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = missing();
        return std::nullopt;
    }
    // The size is checked before readAll, so an oversized file is never loaded; the reason shows
    // both the file's size and the limit.
    if (f.size() > kMaxXlsBytes) {
        *error = tooLarge(QStringLiteral("文件有%1，超过了可读取的%2").arg(sizeText(f.size()), sizeText(kMaxXlsBytes)));
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    // A short read, from a file that shrank or an I/O error, is reported as missing rather than
    // parsed from partial bytes.
    if (bytes.size() != f.size()) {
        *error = missing();
        return std::nullopt;
    }
    xls::Problem why;
    auto book = xls::Workbook::open(bytes, &why, strings);
    if (!book)
        *error = errorOfXls(why);
    return book;
}

// The cells of an .xls sheet into the sink, numbers through their formats.
class XlsCells : public xls::SheetVisitor {
public:
    XlsCells(const xls::Workbook &book, SheetSink &sink) : m_book(book), m_sink(sink) {}

    // Text cells go straight to the sink; numbers first need their format's look to be shown as
    // dates, times or weekdays.
    bool cell(const xls::Cell &c) override
    {
        if (!c.number)
            return m_sink.put(c.row, c.col, c.text);
        // Looks are cached by xf index, so each style's format is resolved once per sheet however
        // many cells share it.
        auto look = m_looks.constFind(c.xf);
        if (look == m_looks.constEnd()) {
            QString code;
            const int id = m_book.numberFormat(c.xf, &code);
            // A negative id means a custom format whose code was filled in, and the code decides
            // the look; otherwise the built-in id decides.
            look = m_looks.insert(c.xf, id < 0 ? LookOfFormatCode(code) : LookOfBuiltInFormat(id));
        }
        return m_sink.put(c.row, c.col, NumberCellText(c.value, *look, m_book.date1904()));
    }
    // The xls reader's progress calls double as cancel checks: returning false stops the walk over
    // the sheet.
    bool progress(qint64 done, qint64 total) override
    {
        m_sink.progress(done, total);
        return m_sink.keepGoing();
    }

private:
    const xls::Workbook &m_book;
    SheetSink &m_sink;
    QHash<int, NumberLook> m_looks;   // by xf
};

bool readXlsSheet(const QString &path, const QString &sheet, SheetSink &sink)
{
    SheetError error;
    const auto book = openXls(path, true, &error);
    if (!book)
        return sink.fail(error);
    // Checked after the whole file was read and opened, so a cancel during that step stops before
    // any cell is visited.
    if (!sink.keepGoing())
        return false;
    const qsizetype index = book->sheetNames().indexOf(sheet);
    if (index < 0)
        return sink.fail(noSheet(sheet));
    XlsCells cells(*book, sink);
    xls::Problem why;
    // A sink that already stopped, through a limit or a cancel, keeps its own reason; only a
    // failure of the xls code itself is translated.
    if (!book->readSheet(index, cells, &why))
        return sink.failed() ? false : sink.fail(errorOfXls(why));
    return true;
}

// ---- CSV ---------------------------------------------------------------------------------------

// CSV files larger than this are refused rather than read.
constexpr qint64 kMaxCsvBytes = 128LL * 1024 * 1024;

// Parses CSV text into the sink (see ParseCsv); false when the sink stopped the read.
bool parseCsvInto(const QString &text, SheetSink &sink)
{
    // Outside quotes, a comma ends a field and a newline (LF or CRLF) ends both the field and the
    // record; a lone CR stays in the field. Inside quotes, a doubled quote gives one quote and
    // every other character, newlines included, is kept.
    int row = 0, col = 0;
    QString field;
    bool quoted = false;   // inside a quoted part
    int quoteRow = 0;      // the record where the quoted part opened
    const qsizetype n = text.size();
    // Every field is put, empty ones too; col still advances, so later fields keep their column
    // positions while the sink treats empty text as no value.
    const auto endField = [&] {
        const bool ok = sink.put(row, col, field);
        field.clear();
        ++col;
        return ok;
    };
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
        // A quote in mid-field is an ordinary character: ab"c stays ab"c, while "a,b" gives a,b as
        // one field.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            quoteRow = row;
        } else if (c == QLatin1Char(',')) {
            if (!endField())
                return false;
        } else if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))) {
            if (c == QLatin1Char('\r'))
                ++i;
            if (!endField())
                return false;
            ++row;
            col = 0;
            // Every 4096 records the sink gets progress and a chance to cancel; i counts
            // characters of the decoded text, not bytes.
            if (row % 4096 == 0) {
                sink.progress(i, n);
                if (!sink.keepGoing())
                    return false;
            }
        } else {
            field += c;
        }
    }
    // A quote that never closes took the rest of the file into one field: the file is not what
    // its writer meant, and is refused rather than read wrong.
    if (quoted)
        return sink.fail(damaged(QStringLiteral("第%1行%2列的引号直到文件末尾都没有结束")
                                     .arg(qint64(quoteRow) + 1)
                                     .arg(columnName(col))));
    // Text ending in a newline gives one more empty field on a new row here, which the sink takes
    // as no value.
    return endField();
}

} // namespace

// ---- Public ------------------------------------------------------------------------------------

QString SheetErrorText(const QString &path, const SheetError &error)
{
    // The path is trimmed before fileName(), so stray spaces around it do not reach the message.
    const QString name = QFileInfo(path.trimmed()).fileName();
    // Damaged errors get the damaged-or-incomplete wording and every other kind the cannot-read
    // wording, each followed by the reason.
    return QStringLiteral("文件【") + name +
           (error.kind == SheetError::Kind::Damaged ? QStringLiteral("】已损坏或不完整：") : QStringLiteral("】无法读取：")) +
           error.reason;
}

bool IsWorkbookFileName(const QString &fileName)
{
    // Checks only the extension, case-insensitively and after trimming; the readers here decide by
    // the file's content instead.
    const QString name = fileName.trimmed().toUpper();
    return name.endsWith(QLatin1String(".XLS")) || name.endsWith(QLatin1String(".XLSX"));
}

std::optional<QStringList> ReadSheetNames(const QString &path, SheetError *error)
{
    SheetError why;
    std::optional<QStringList> names;
    const FileKind kind = sniff(path);
    if (kind == FileKind::Zip) {
        names = xlsx::sheetNames(path, &why);
    } else if (kind == FileKind::Compound) {
        if (const auto book = openXls(path, false, &why))
            names = book->sheetNames();
    } else {
        why = errorOfKind(kind);
    }
    // error is written only on failure, so a caller's earlier value stays when names come back.
    if (!names)
        setError(error, why);
    return names;
}

std::optional<SheetCells> ReadSheetCells(const QString &path, const QString &sheet, SheetError *error,
                                         const SheetReadOptions &options)
{
    SheetSink sink(options);
    const FileKind kind = sniff(path);
    // The readers report only through the sink, so their return values are not needed; failed()
    // decides the outcome.
    if (kind == FileKind::Zip)
        xlsx::readSheet(path, sheet, sink);
    else if (kind == FileKind::Compound)
        readXlsSheet(path, sheet, sink);
    else
        sink.fail(errorOfKind(kind));
    if (sink.failed()) {
        setError(error, sink.error());
        return std::nullopt;
    }
    return sink.take();
}

std::optional<SheetCells> ReadCsvCells(const QString &path, SheetError *error, const SheetReadOptions &options)
{
    SheetSink sink(options);
    QFile f(path);
    if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) {
        setError(error, missing());
        return std::nullopt;
    }
    if (f.size() > kMaxCsvBytes) {
        setError(error, tooLarge(QStringLiteral("文件有%1，超过了可读取的%2").arg(sizeText(f.size()), sizeText(kMaxCsvBytes))));
        return std::nullopt;
    }
    // Read in pieces, so that a cancel is heard while a slow disk or pipe delivers; at most the
    // limit is taken from a file that grows while it is read.
    QByteArray bytes;
    // A 64 KiB stack buffer. Each piece gives the sink a cancel check, and reading stops once the
    // data passes the limit, even if the file grew after the size check.
    char buf[1 << 16];
    for (qint64 n; (n = f.read(buf, sizeof buf)) > 0;) {
        bytes.append(buf, n);
        if (!sink.keepGoing() || bytes.size() > kMaxCsvBytes)
            break;
    }
    // The limit failure is recorded only while no cancel came, so a cancel keeps its Cancelled
    // reason.
    if (sink.keepGoing() && bytes.size() > kMaxCsvBytes)
        sink.fail(tooLarge(QStringLiteral("文件超过了可读取的%1").arg(sizeText(kMaxCsvBytes))));
    if (sink.keepGoing())
        parseCsvInto(DecodeCsvBytes(bytes), sink);
    if (sink.failed()) {
        setError(error, sink.error());
        return std::nullopt;
    }
    return sink.take();
}

QString DecodeCsvBytes(const QByteArray &bytes)
{
    // A UTF-8 byte order mark settles the encoding and is dropped. Without one, text that decodes
    // as UTF-8 without error is kept as UTF-8, and only invalid UTF-8 falls back to GBK.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    // hasError is checked after decoding everything, so one invalid sequence anywhere sends the
    // whole file to GBK and the text is never a mix.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return FromGbk(bytes);
}

SheetCells ParseCsv(const QString &text)
{
    // Columns and rows are both set to the int maximum, so no limit drops a cell. The parser's
    // result is not checked, so after an unclosed quote the rows gathered before it are still
    // returned.
    SheetReadOptions unlimited;
    unlimited.columns = std::numeric_limits<int>::max();
    unlimited.rows = std::numeric_limits<int>::max();
    SheetSink sink(unlimited);
    parseCsvInto(text, sink);
    return sink.take();
}

} // namespace tavrin
