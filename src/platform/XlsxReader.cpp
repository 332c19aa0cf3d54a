/*
 * Reads .xlsx workbooks, which are zip packages of XML parts: the worksheets' names, and a sheet's
 * cells as display text handed to a SheetSink. Package indexes the zip directory once, under
 * lowercased names, with each entry's position and declared size. PartDevice inflates one entry as
 * a sequential QIODevice for a QXmlStreamReader, checking bound, size and checksum and relaying
 * cancels and progress through a ReadState shared by every part of one read. parsePart joins the
 * two and turns device, parse and XML failures into a SheetError. readWorkbook finds the main
 * part, its worksheets, shared strings and styles through relations, and readSheet reads strings
 * and styles before the cells that index them.
 */
#include "platform/XlsxReader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>
#include <minizip/unzip.h>

namespace tavrin::xlsx {

namespace {

using namespace sheetread;

// ---- The package -------------------------------------------------------------------------------

// A zip file and the directory of its parts (names compared without case, as the package's are).
class Package {
public:
    // The file's size is taken before the zip is opened because bound() limits every part against
    // it.
    explicit Package(const QString &path) : m_fileSize(QFileInfo(path).size())
    {
        // On failure m_zip stays null, so isOpen() is false and problem() reports a missing
        // directory.
        m_zip = unzOpen64(QFile::encodeName(path).constData());
        if (!m_zip)
            return;
        // The count the directory's end states, then the entries as they are listed.
        unz_global_info64 global{};
        // The count in the directory's end record is checked before walking, so a directory that
        // claims too many entries is refused at once; when the count cannot be read, the walk's
        // own count below still applies.
        if (unzGetGlobalInfo64(m_zip, &global) == UNZ_OK && global.number_entry > ZPOS64_T(kMaxZipEntries)) {
            m_tooMany = true;
            return;
        }
        int entries = 0;
        // The walk ends when minizip has no next entry.
        for (int rc = unzGoToFirstFile(m_zip); rc == UNZ_OK; rc = unzGoToNextFile(m_zip)) {
            if (++entries > kMaxZipEntries) {
                m_tooMany = true;
                return;
            }
            char name[1024];
            unz_file_info64 info;
            unz64_file_pos pos;
            if (unzGetCurrentFileInfo64(m_zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
                unzGetFilePos64(m_zip, &pos) != UNZ_OK) {
                m_listed = false;
                return;
            }
            // Keys are lowercased so that has() and locate() match names without case.
            const QString key = QString::fromUtf8(name).toLower();
            // When two names differ only in case, the first one listed is kept.
            if (!m_parts.contains(key))
                m_parts.insert(key, Entry{pos, qint64(info.uncompressed_size)});
        }
        m_listed = true;
    }
    ~Package()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    // The zip's directory was read whole.
    bool isOpen() const { return m_zip && m_listed; }
    // Why the package cannot be read when it is not open.
    SheetError problem() const
    {
        if (m_tooMany)
            return tooLarge(QStringLiteral("zip中的部件超过了可读取的%1个，不是正常的工作簿").arg(kMaxZipEntries));
        return damaged(QStringLiteral("zip目录缺失或不完整"));
    }
    // A name that is empty or not listed has a declared size of 0, which readSheet relies on when
    // it adds up the sizes of parts that may be absent.
    bool has(const QString &part) const { return m_parts.contains(part.toLower()); }
    qint64 declaredSize(const QString &part) const { return m_parts.value(part.toLower()).size; }
    // The most a part of this file may unpack to.
    qint64 bound() const { return qMin(kMaxPartBytes, qMax(kPartFloor, kPartRatio * m_fileSize)); }
    qint64 fileSize() const { return m_fileSize; }
    unzFile zip() const { return m_zip; }
    // Makes the part the current one of the zip.
    bool locate(const QString &part)
    {
        // The stored position lets minizip jump to the entry instead of searching the directory by
        // name.
        const auto it = m_parts.find(part.toLower());
        return it != m_parts.end() && unzGoToFilePos64(m_zip, &it->pos) == UNZ_OK;
    }

private:
    struct Entry {
        unz64_file_pos pos{};
        qint64 size = 0;
    };
    unzFile m_zip = nullptr;
    bool m_listed = false;
    bool m_tooMany = false;
    qint64 m_fileSize = 0;
    QHash<QString, Entry> m_parts;
};

// How far the read of a sheet is, over the parts it unpacks; the sink hears cancels and progress.
struct ReadState {
    // Null when only the names are read, and then no cancel is checked and no progress is
    // reported.
    SheetSink *sink = nullptr;
    // Accumulates over every part of the read; reported is the value of done at the last progress
    // call, and total is set by readSheet.
    qint64 done = 0;
    qint64 total = 0;
    qint64 reported = 0;
};

// One part, unpacked as the XML reader asks for it. It ends in an error when the part unpacks to
// more or less than the package lists, fails to inflate or has a wrong checksum.
class PartDevice : public QIODevice {
public:
    // The package and the state are held by reference and must outlive the device.
    PartDevice(Package &package, const QString &name, ReadState &state)
        : m_package(package), m_name(name), m_state(state)
    {
    }
    ~PartDevice() override
    {
        // Only an entry that end() has not already closed is closed here.
        if (m_unzipping)
            unzCloseCurrentFile(m_package.zip());
    }

    // Opens the part; false (see problem()) when it is missing, too large or cannot be opened.
    bool begin()
    {
        if (!m_package.locate(m_name))
            return fail(damaged(QStringLiteral("缺少") + m_name));
        m_declared = m_package.declaredSize(m_name);
        // The declared size is checked before anything is inflated; qMax keeps the ratio in the
        // message from dividing by zero for an empty file.
        if (m_declared > m_package.bound())
            return fail(tooLarge(QStringLiteral("%1解压后有%2，是文件大小（%3）的%4倍，不是正常的工作簿")
                                     .arg(m_name, sizeText(m_declared), sizeText(m_package.fileSize()))
                                     .arg(m_declared / qMax<qint64>(1, m_package.fileSize()))));
        if (unzOpenCurrentFile(m_package.zip()) != UNZ_OK)
            return fail(damaged(m_name + QStringLiteral("无法打开")));
        m_unzipping = true;
        // Unbuffered, so each read of the XML reader reaches readData directly and the checks
        // there apply to every byte.
        return open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Unpacks what the XML reader left unread and checks size and checksum.
    bool finish()
    {
        char buf[65536];
        // Inflates the rest after the parse returned, so that end() still checks size and
        // checksum; the loop ends on 0 (end reached and checks passed) or -1 (failure).
        while (!failed() && readData(buf, sizeof buf) > 0) {
        }
        return !failed();
    }

    bool failed() const { return m_problem.kind != SheetError::Kind::None; }
    const SheetError &problem() const { return m_problem; }
    const QString &name() const { return m_name; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        if (failed())
            return -1;
        // Once end() has closed the entry, further reads report the end of data.
        if (!m_unzipping)
            return 0;
        // A cancel is checked on every read and becomes the device's failure, which ends the
        // parse.
        if (m_state.sink && !m_state.sink->keepGoing()) {
            fail(m_state.sink->error());
            return -1;
        }
        // Reads at most 1 MiB at a time, since minizip takes an unsigned length and returns an int
        // count.
        const int n = unzReadCurrentFile(m_package.zip(), data, unsigned(qMin<qint64>(max, 1 << 20)));
        if (n < 0) {
            fail(damaged(m_name + QStringLiteral("的数据已损坏，无法解压")));
            return -1;
        }
        // Zero bytes means the entry is done; the end of data is reported only when end() accepts
        // size and checksum.
        if (n == 0)
            return end() ? 0 : -1;
        m_read += n;
        // Counting against the declared size stops a part that inflates beyond its entry, and
        // thereby beyond bound().
        if (m_read > m_declared) {
            fail(damaged(m_name + QStringLiteral("解压后的大小与记录的不符")));
            return -1;
        }
        m_state.done += n;
        // Progress is throttled to one report per 256 KiB; with 64 KiB reads, every fourth read
        // reports.
        if (m_state.sink && m_state.done - m_state.reported >= 256 * 1024) {
            m_state.reported = m_state.done;
            m_state.sink->progress(m_state.done, m_state.total);
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool end()
    {
        m_unzipping = false;
        // The entry is closed before the checks because minizip verifies the checksum on close; a
        // size mismatch is reported ahead of a checksum error.
        const int rc = unzCloseCurrentFile(m_package.zip());
        if (m_read != m_declared)
            return fail(damaged(m_name + QStringLiteral("解压后的大小与记录的不符（不完整）")));
        if (rc == UNZ_CRCERROR)
            return fail(damaged(m_name + QStringLiteral("的校验和不符")));
        if (rc != UNZ_OK)
            return fail(damaged(m_name + QStringLiteral("无法读完")));
        return true;
    }
    bool fail(const SheetError &e)
    {
        // Only the first failure is kept, so a later one, such as a close after a cancel, cannot
        // hide its cause.
        if (!failed())
            m_problem = e;
        return false;
    }

    Package &m_package;
    QString m_name;
    ReadState &m_state;
    qint64 m_declared = 0;
    qint64 m_read = 0;
    bool m_unzipping = false;
    SheetError m_problem;
};

// The next token; false at the end or on an error. Parts of a workbook hold no DTD, and one in a
// file is refused rather than its entities expanded.
bool next(QXmlStreamReader &x)
{
    x.readNext();
    // A DTD token is turned into a reader error, which ends the read at the next check.
    if (x.tokenType() == QXmlStreamReader::DTD)
        x.raiseError(QStringLiteral("DTD"));
    // Also false at the end of the document.
    return !x.atEnd() && !x.hasError();
}

// Streams a part through parse(x), which reads tokens with next() and returns false when it
// stops the read itself (after setting *error). The part must unpack whole and be well-formed.
template <typename Parse>
bool parsePart(Package &package, const QString &name, ReadState &state, SheetError *error, Parse &&parse)
{
    PartDevice device(package, name, state);
    if (!device.begin()) {
        *error = device.problem();
        return false;
    }
    QXmlStreamReader x(&device);
    // When parse returns false it has already set *error.
    const bool parsed = parse(x);
    // The device's failure is checked first so that its own reason (a cancel, size or checksum) is
    // reported instead of the XML error the cut-off data causes.
    if (device.failed()) {
        *error = device.problem();
        return false;
    }
    if (!parsed)
        return false;
    if (x.hasError()) {
        // Line and column of the reader at the error, for the message.
        const QString where = QStringLiteral("第%1行第%2列").arg(x.lineNumber()).arg(x.columnNumber());
        *error = damaged(x.error() == QXmlStreamReader::PrematureEndOfDocumentError
                             ? QStringLiteral("%1不完整（在%2中断）").arg(name, where)
                             : QStringLiteral("%1的XML有误（%2）").arg(name, where));
        return false;
    }
    // Only a part parsed without error is drained and checked to its end.
    if (!device.finish()) {
        *error = device.problem();
        return false;
    }
    return true;
}

// A relationship target as a part name: absolute targets lose their "/", relative ones are taken
// from the folder of the part that refers to them; "." and ".." are resolved.
QString resolvePart(const QString &fromFolder, const QString &target)
{
    // From "xl/", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml"; from
    // "xl/worksheets/", "../styles.xml" becomes "xl/styles.xml"; "/xl/styles.xml" becomes
    // "xl/styles.xml". A ".." above the root is dropped.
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
    // "xl/workbook.xml" gives "xl/"; a name without a slash, or an empty one, gives an empty
    // folder.
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString relationsPartOf(const QString &part)
{
    const QString folder = folderOf(part);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty part gives "_rels/.rels",
    // the package's own relations.
    return folder + QStringLiteral("_rels/") + part.mid(folder.size()) + QStringLiteral(".rels");
}

struct Relation {
    QString type;     // the type URI
    QString target;   // the part name
};

// The relations of a part by id, targets resolved to part names; external targets left out.
bool readRelations(Package &package, const QString &part, ReadState &state, QHash<QString, Relation> *out,
                   SheetError *error)
{
    const QString folder = folderOf(part);
    // A missing relations part fails in begin() as damaged; a repeated id keeps the last relation
    // read.
    return parsePart(package, relationsPartOf(part), state, error, [&](QXmlStreamReader &x) {
        while (next(x)) {
            if (!x.isStartElement() || x.name() != QLatin1String("Relationship"))
                continue;
            const auto a = x.attributes();
            // External targets are not parts of the package and are left out.
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            out->insert(a.value(QLatin1String("Id")).toString(),
                        Relation{a.value(QLatin1String("Type")).toString(),
                                 resolvePart(folder, a.value(QLatin1String("Target")).toString())});
        }
        return true;
    });
}

struct Workbook {
    QStringList names;   // the worksheets
    QStringList parts;   // the part of each
    QString sharedStringsPart, stylesPart;   // empty when the package has none
    bool date1904 = false;
};

std::optional<Workbook> readWorkbook(Package &package, ReadState &state, SheetError *error)
{
    // The main part from the package's relations, else where every writer puts it.
    QString part = QStringLiteral("xl/workbook.xml");
    // Without package relations the usual location is tried directly.
    if (package.has(QStringLiteral("_rels/.rels"))) {
        QHash<QString, Relation> top;
        if (!readRelations(package, QString(), state, &top, error))
            return std::nullopt;
        for (const Relation &r : top)
            if (r.type.endsWith(QLatin1String("/officeDocument")))
                part = r.target;
    }
    // A package without the main part is another kind of document, not a damaged workbook.
    if (!package.has(part)) {
        *error = notWorkbook();
        return std::nullopt;
    }
    // The workbook's relations are required because every sheet is reached through them.
    if (!package.has(relationsPartOf(part))) {
        *error = damaged(QStringLiteral("缺少") + relationsPartOf(part));
        return std::nullopt;
    }
    QHash<QString, Relation> rels;
    if (!readRelations(package, part, state, &rels, error))
        return std::nullopt;

    Workbook wb;
    // Counts every <sheet>, chart and macro sheets too, so the limit applies to all of them.
    int listed = 0;
    const bool read = parsePart(package, part, state, error, [&](QXmlStreamReader &x) {
        while (next(x)) {
            if (!x.isStartElement())
                continue;
            const auto a = x.attributes();
            if (x.name() == QLatin1String("workbookPr")) {
                const auto v = a.value(QLatin1String("date1904"));
                wb.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (x.name() == QLatin1String("sheet")) {
                if (++listed > kMaxSheets) {
                    *error = tooManySheets();
                    return false;
                }
                QString rid;
                // The sheet's relation id is any prefixed attribute named id, whatever prefix the
                // file binds to the namespace.
                for (const QXmlStreamAttribute &attr : a)
                    if (attr.name() == QLatin1String("id") && !attr.prefix().isEmpty())
                        rid = attr.value().toString();
                // An id without a relation gives an empty type, and the sheet is skipped like a
                // chart sheet.
                const Relation rel = rels.value(rid);
                // Chart, dialog and macro sheets hold no cells to import.
                if (!rel.type.endsWith(QLatin1String("/worksheet")))
                    continue;
                // names and parts are appended together so the same index picks a sheet's name and
                // its part.
                wb.names << a.value(QLatin1String("name")).toString();
                wb.parts << rel.target;
            }
        }
        return true;
    });
    if (!read)
        return std::nullopt;
    // Shared strings and styles by their relation types; the usual names when none is related.
    const QString folder = folderOf(part);
    for (const Relation &rel : std::as_const(rels)) {
        if (rel.type.endsWith(QLatin1String("/sharedStrings")))
            wb.sharedStringsPart = rel.target;
        else if (rel.type.endsWith(QLatin1String("/styles")))
            wb.stylesPart = rel.target;
    }
    // Relations take precedence; the usual file names in the workbook's folder are used only when
    // no relation names the part.
    if (wb.sharedStringsPart.isEmpty() && package.has(folder + QStringLiteral("sharedStrings.xml")))
        wb.sharedStringsPart = folder + QStringLiteral("sharedStrings.xml");
    if (wb.stylesPart.isEmpty() && package.has(folder + QStringLiteral("styles.xml")))
        wb.stylesPart = folder + QStringLiteral("styles.xml");
    return wb;
}

// The text of a string item (<si> or <is>): its <t> and its runs' <t>, phonetic runs left out.
// The reader stands on the item's start element and ends on its end element.
QString readStringItem(QXmlStreamReader &x)
{
    QString text;
    const QString item = x.name().toString();
    // Depth inside a phonetic element, so any <t> nested there is skipped together with the rest
    // of it.
    int skipDepth = 0;
    while (next(x)) {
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
            // Only the item's own end element stops the loop; ends of runs pass. For
            // <si><r><t>A</t></r><r><t>B</t></r><rPh><t>x</t></rPh></si> the text is "AB".
            if (x.name() == item)
                break;
        }
    }
    return text;
}

bool readSharedStrings(Package &package, const QString &part, ReadState &state, QStringList *out, SheetError *error)
{
    return parsePart(package, part, state, error, [&](QXmlStreamReader &x) {
        while (next(x))
            if (x.isStartElement() && x.name() == QLatin1String("si"))
                out->append(readStringItem(x));
        return true;
    });
}

// The look of each cell style (index of <cellXfs>).
bool readCellStyles(Package &package, const QString &part, ReadState &state, QList<NumberLook> *out,
                    SheetError *error)
{
    QHash<int, QString> codes;
    bool inCellXfs = false;
    return parsePart(package, part, state, error, [&](QXmlStreamReader &x) {
        while (next(x)) {
            if (x.isStartElement()) {
                const auto a = x.attributes();
                // Custom formats are collected by id; an xf refers to them only when they appear
                // before it in the part.
                if (x.name() == QLatin1String("numFmt")) {
                    codes.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                 a.value(QLatin1String("formatCode")).toString());
                } else if (x.name() == QLatin1String("cellXfs")) {
                    inCellXfs = true;
                } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                    const int id = a.value(QLatin1String("numFmtId")).toInt();
                    out->append(codes.contains(id) ? LookOfFormatCode(codes.value(id)) : LookOfBuiltInFormat(id));
                }
            } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
        return true;
    });
}

// "A1" as zero-based row and column; false when it is not a cell reference.
bool parseReference(QStringView ref, int *row, int *col)
{
    qsizetype i = 0;
    qint64 c = 0;
    // The letters build a base-26 number with A as 1: "AB12" gives 1*26+2 = 28, so column 27 and
    // row 11. Letters beyond A to Z are refused.
    while (i < ref.size() && ref.at(i).isLetter()) {
        const char16_t u = ref.at(i).toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return false;
        c = c * 26 + (u - u'A' + 1);
        // Beyond 16384 the reference is past the last column.
        if (c > 16384)
            return false;
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    // "12" has no letters, "A0" no row of 1 or more, and "A1x" does not end in a number, so each
    // is refused.
    if (c == 0 || !ok || r < 1 || r > 1048576)
        return false;
    *row = r - 1;
    *col = int(c - 1);
    return true;
}

QString cellName(int row, int col) { return columnName(col) + QString::number(qint64(row) + 1); }

// The sheet's cells into the sink.
bool readCells(Package &package, const Workbook &wb, const QString &part, const QStringList &shared,
               const QList<NumberLook> &styles, ReadState &state, SheetError *error)
{
    // Requires a sink; readSheet always sets one.
    SheetSink &sink = *state.sink;
    // Without a styles part, any style falls back to the plain look rather than counting as
    // damage.
    const bool haveStyles = !wb.stylesPart.isEmpty();
    const auto stop = [&](const SheetError &e) {
        *error = e;
        return false;
    };
    return parsePart(package, part, state, error, [&](QXmlStreamReader &x) {
        // row and col carry across elements: in <row r="3"><c/><c r="C3"/><c/> the cells are A3,
        // C3 and D3, since a cell without r takes the next column.
        int row = -1, col = -1;
        enum class Type { Number, Shared, Boolean, Text, Date };
        Type type = Type::Number;
        QString value;
        int style = 0;
        bool haveValue = false;
        while (next(x)) {
            if (x.isStartElement()) {
                const QStringView name = x.name();
                if (name == QLatin1String("v")) {
                    value = x.readElementText();
                    haveValue = true;
                } else if (name == QLatin1String("c")) {
                    const auto a = x.attributes();
                    int r = row, c = col + 1;
                    const auto ref = a.value(QLatin1String("r"));
                    // r stays negative for a cell without a reference before any row; an implicit
                    // column past the last one reaches 16384.
                    if ((!ref.isEmpty() && !parseReference(ref, &r, &c)) || r < 0 || c >= 16384)
                        return stop(damaged(part + QStringLiteral("中的单元格位置有误（第%1行第%2列）")
                                                       .arg(x.lineNumber())
                                                       .arg(x.columnNumber())));
                    row = r;
                    col = c;
                    const auto t = a.value(QLatin1String("t"));
                    type = t.isEmpty() || t == QLatin1String("n") ? Type::Number
                           : t == QLatin1String("s")              ? Type::Shared
                           : t == QLatin1String("b")              ? Type::Boolean
                           : t == QLatin1String("d")              ? Type::Date
                                                                  : Type::Text;   // str, inlineStr, e
                    // A missing s gives style 0.
                    style = a.value(QLatin1String("s")).toInt();
                    // Reset per cell, so a <c> without <v> or <is> gives no value and reaches no
                    // sink.
                    value.clear();
                    haveValue = false;
                } else if (name == QLatin1String("row")) {
                    const auto r = x.attributes().value(QLatin1String("r"));
                    bool ok = r.isEmpty();
                    // A row without r is the one after the last: row is zero-based, so row + 2 is
                    // its one-based number, and the first such row is 1.
                    const int n = ok ? row + 2 : r.toInt(&ok);
                    if (!ok || n < 1 || n > 1048576)
                        return stop(damaged(part + QStringLiteral("中的行号有误（第%1行第%2列）")
                                                       .arg(x.lineNumber())
                                                       .arg(x.columnNumber())));
                    row = n - 1;
                    col = -1;
                } else if (name == QLatin1String("is")) {
                    value = readStringItem(x);
                    haveValue = true;
                }
            } else if (x.isEndElement() && haveValue && row >= 0 && x.name() == QLatin1String("c")) {
                haveValue = false;
                QString text;
                switch (type) {
                case Type::Shared: {
                    bool ok = false;
                    // The index is the text of <v>, trimmed, and must be within the shared-string
                    // table.
                    const int i = value.trimmed().toInt(&ok);
                    if (!ok || i < 0 || i >= shared.size())
                        return stop(damaged(QStringLiteral("单元格%1引用的共享字符串不存在").arg(cellName(row, col))));
                    text = shared.at(i);
                    break;
                }
                case Type::Boolean:
                    // Only "1" is TRUE; any other value is FALSE.
                    text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                    break;
                case Type::Text:
                    text = value;
                    break;
                case Type::Date: {
                    const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODate);
                    // A date at midnight is shown as its date alone; one with a time keeps its
                    // text, with the T turned into a space; a value that does not parse is kept as
                    // written.
                    text = dt.isValid() && dt.time() == QTime(0, 0)
                               ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                               : value.trimmed().replace(QLatin1Char('T'), QLatin1Char(' '));
                    break;
                }
                case Type::Number: {
                    // Style 0 is always accepted; any other style must exist when the workbook has
                    // a styles part.
                    if (haveStyles && style > 0 && style >= styles.size())
                        return stop(damaged(QStringLiteral("单元格%1的样式不存在").arg(cellName(row, col))));
                    bool ok = false;
                    const double d = value.trimmed().toDouble(&ok);
                    // A value that is not a number is kept as its text; a missing style gives the
                    // plain look.
                    text = ok ? NumberCellText(d, styles.value(style, NumberLook::Plain), wb.date1904) : value;
                    break;
                }
                }
                // A false from the sink ends the read with the sink's own error.
                if (!sink.put(row, col, text))
                    return stop(sink.error());
            }
        }
        return true;
    });
}

} // namespace

// No sink is set, so reading the names neither reports progress nor can be cancelled.
std::optional<QStringList> sheetNames(const QString &path, SheetError *error)
{
    Package package(path);
    if (!package.isOpen()) {
        *error = package.problem();
        return std::nullopt;
    }
    ReadState state;
    const auto wb = readWorkbook(package, state, error);
    if (!wb)
        return std::nullopt;
    return wb->names;
}

// Each failure goes through sink.fail, so the sink always learns why it received no more cells.
bool readSheet(const QString &path, const QString &sheet, SheetSink &sink)
{
    Package package(path);
    if (!package.isOpen())
        return sink.fail(package.problem());
    ReadState state;
    state.sink = &sink;
    SheetError error;
    const auto wb = readWorkbook(package, state, &error);
    if (!wb)
        return sink.fail(error);
    // The first sheet with that name is read.
    const qsizetype index = wb->names.indexOf(sheet);
    if (index < 0)
        return sink.fail(noSheet(sheet));
    const QString part = wb->parts.at(index);
    // Every part needed is checked before anything is inflated, so a missing one is reported
    // without half a read.
    if (!package.has(part))
        return sink.fail(damaged(QStringLiteral("缺少表格【%1】的部件%2").arg(sheet, part)));
    for (const QString &p : {wb->sharedStringsPart, wb->stylesPart})
        if (!p.isEmpty() && !package.has(p))
            return sink.fail(damaged(QStringLiteral("缺少") + p));

    // Progress counts only the parts read from here on; the workbook's parts read above are left
    // out of done and total.
    state.done = state.reported = 0;
    state.total = package.declaredSize(part) + package.declaredSize(wb->sharedStringsPart) +
                  package.declaredSize(wb->stylesPart);
    QStringList shared;
    QList<NumberLook> styles;
    // Strings and styles are read before the cells because readCells indexes both; the first
    // failure ends the chain with its error.
    if ((!wb->sharedStringsPart.isEmpty() && !readSharedStrings(package, wb->sharedStringsPart, state, &shared, &error)) ||
        (!wb->stylesPart.isEmpty() && !readCellStyles(package, wb->stylesPart, state, &styles, &error)) ||
        !readCells(package, *wb, part, shared, styles, state, &error))
        return sink.fail(error);
    // The final report brings done to total even when throttling or the drained rest of a part
    // skipped the last step.
    sink.progress(state.total, state.total);
    return true;
}

} // namespace tavrin::xlsx
