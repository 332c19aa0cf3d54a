/*
 * Writes a table of rows as an xlsx workbook (through libxlsxwriter) or as a CSV file, with
 * helpers that clean a sheet name and read shown text back as a number or a date. writeXlsx builds
 * the workbook in a hidden temporary file beside the target and closes it. shortenNumbers then
 * copies that archive through minizip, rewriting each worksheet's number texts to 15 significant
 * digits, and a rename puts the result in place; until then a Cleanup object deletes the temporary
 * file on every return. writeCsv builds the whole CSV in memory and commits it through QSaveFile.
 * Both writers call progress every 256 rows and stop when it returns false.
 */
#include "reportengine/XlsxWriter.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cstdio>
#include <cstdlib>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <xlsxwriter.h>

namespace tavrin::report {

QString xlsxSheetName(const QString &name)
{
    QString s;
    for (QChar c : name) {
        if (QStringLiteral("[]:*?/\\").contains(c))
            s += QLatin1Char('_');
        else
            s += c;
    }
    s = s.trimmed();
    while (s.startsWith(QLatin1Char('\'')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('\'')))
        s.chop(1);
    if (s.size() > 31)
        s = s.left(31);
    if (s.isEmpty())
        s = QStringLiteral("Sheet1");
    return s;
}

std::optional<XlsxNumber> xlsxNumberFromText(const QString &shown)
{
    // Group 2 captures a thousands group, so a match only uses it when commas are present. Group 4
    // is the fraction digits. "0123" and "1234,567" do not match.
    static const QRegularExpression number(
        QStringLiteral("^-?(0|[1-9][0-9]{0,2}(,[0-9]{3})+|[1-9][0-9]*)(\\.([0-9]+))?$"));
    const QString t = shown.trimmed();
    const QRegularExpressionMatch m = number.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    QString digits = t;
    digits.remove(QLatin1Char(','));
    // Counts digits without the sign and the point. For example "-1,234.50" becomes "-1234.50",
    // which is 8 characters minus 2, giving 6.
    const qsizetype significant = digits.size() - (digits.startsWith(QLatin1Char('-')) ? 1 : 0)
                                  - (m.capturedLength(4) > 0 ? 1 : 0);
    if (significant > 15)
        return std::nullopt;   // a double keeps 15 digits: anything longer is an identifier
    bool ok = false;
    const double value = digits.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    XlsxNumber n;
    n.value = value;
    // A comma in the text gives a grouped format, and the fraction length is kept. "-1,234.50"
    // gives -1234.5 with the format "#,##0.00".
    n.format = m.capturedLength(2) > 0 ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (m.capturedLength(4) > 0)
        n.format += QLatin1Char('.') + QString(m.capturedLength(4), QLatin1Char('0'));
    return n;
}

std::optional<QDateTime> xlsxDateFromText(const QString &shown)
{
    // Accepts yyyy-mm-dd, optionally followed by a space or T and hh:mm, with optional :ss.
    static const QRegularExpression date(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = date.match(shown.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // When the seconds are absent, captured(6) is empty and toInt gives 0. QDate rejects days such
    // as 2024-02-30.
    const QTime t = m.capturedLength(4) > 0 ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt())
                                            : QTime(0, 0);
    if (!d.isValid() || !t.isValid() || d.year() < 1900)
        return std::nullopt;   // Excel's dates begin in 1900
    return QDateTime(d, t);
}

namespace {

// A number cell's text at 15 significant digits: libxlsxwriter writes 16, where a double such as
// 66.01 reads "66.01000000000001". A double holds 15 digits exactly, and spreadsheets keep 15.
QByteArray numbersAt15Digits(const QByteArray &xml)
{
    QByteArray out;
    out.reserve(xml.size());
    qsizetype from = 0;
    for (;;) {
        // Each <v>…</v> text is reparsed with strtod. It is replaced only when strtod consumed all
        // of it and the %.15g form is shorter, so "66.01000000000001" becomes "66.01". An integer
        // reprints at the same length and stays unchanged.
        const qsizetype open = xml.indexOf("<v>", from);
        const qsizetype close = open < 0 ? -1 : xml.indexOf("</v>", open + 3);
        if (close < 0)
            break;
        out.append(xml.constData() + from, open + 3 - from);
        const QByteArray value = xml.mid(open + 3, close - open - 3);
        char *end = nullptr;
        const double d = std::strtod(value.constData(), &end);
        const QByteArray shorter = QByteArray::number(d, 'g', 15);
        out += end == value.constData() + value.size() && shorter.size() < value.size() ? shorter : value;
        // from points at "</v>", so the closing tag is copied with the next chunk or with the
        // tail.
        from = close;
    }
    out.append(xml.constData() + from, xml.size() - from);
    return out;
}

// Rewrites the number cells of the workbook's sheets (numbersAt15Digits): the entries are copied
// into a new archive, which replaces the old one.
bool shortenNumbers(const QString &path)
{
    const QByteArray source = QFile::encodeName(path);
    // The new archive is written beside the source as path + ".n", then renamed over the source.
    const QByteArray target = QFile::encodeName(path + QStringLiteral(".n"));
    unzFile in = unzOpen64(source.constData());
    if (!in)
        return false;
    zipFile out = zipOpen64(target.constData(), APPEND_STATUS_CREATE);
    bool ok = out != nullptr && unzGoToFirstFile(in) == UNZ_OK;
    while (ok) {
        unz_file_info64 info;
        char name[512];
        ok = unzGetCurrentFileInfo64(in, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK
             && unzOpenCurrentFile(in) == UNZ_OK;
        if (!ok)
            break;
        QByteArray data;
        // Each entry is decompressed whole into memory before it is rewritten.
        data.reserve(qsizetype(info.uncompressed_size));
        char buf[65536];
        int n;
        while ((n = unzReadCurrentFile(in, buf, sizeof buf)) > 0)
            data.append(buf, n);
        // A read returning 0 means the entry ended. A negative value is a read error and stops the
        // copy.
        ok = n == 0 && unzCloseCurrentFile(in) == UNZ_OK;
        if (!ok)
            break;
        // Only worksheet entries are rewritten. Every other entry is copied byte for byte, though
        // recompressed.
        if (QByteArray(name).startsWith("xl/worksheets/sheet"))
            data = numbersAt15Digits(data);
        // The entry's timestamp is carried over into the new archive.
        zip_fileinfo zi = {};
        zi.tmz_date.tm_sec = info.tmu_date.tm_sec;
        zi.tmz_date.tm_min = info.tmu_date.tm_min;
        zi.tmz_date.tm_hour = info.tmu_date.tm_hour;
        zi.tmz_date.tm_mday = info.tmu_date.tm_mday;
        zi.tmz_date.tm_mon = info.tmu_date.tm_mon;
        zi.tmz_date.tm_year = info.tmu_date.tm_year;
        zi.dosDate = info.dosDate;
        // The last argument turns on zip64 for entries of 4 GiB or more.
        ok = zipOpenNewFileInZip64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                                   data.size() >= 0xffffffffLL)
                 == ZIP_OK
             && zipWriteInFileInZip(out, data.constData(), unsigned(data.size())) == ZIP_OK
             && zipCloseFileInZip(out) == ZIP_OK;
        if (!ok)
            break;
        const int next = unzGoToNextFile(in);
        // Reaching the end of the entry list ends the loop with ok still true.
        if (next == UNZ_END_OF_LIST_OF_FILE)
            break;
        ok = next == UNZ_OK;
    }
    // Both archives are closed even after a failure. The rename happens only when everything
    // succeeded; otherwise the partial ".n" file is removed.
    unzClose(in);
    if (out && zipClose(out, nullptr) != ZIP_OK)
        ok = false;
    if (ok)
        ok = std::rename(target.constData(), source.constData()) == 0;
    if (!ok)
        QFile::remove(path + QStringLiteral(".n"));
    return ok;
}

} // namespace

bool writeXlsx(const QString &path, const QStringList &headers, const QList<QVariantList> &rows,
               const QString &sheetName, QString *error, const QStringList &numberFormats,
               const std::function<bool(int)> &progress)
{
    auto fail = [&](const QString &e) {
        if (error)
            *error = e;
        return false;
    };
    // The workbook goes to a temporary file beside the target first.
    const QFileInfo target(path);
    QString temp;
    {
        // The hidden name sits in the target's own directory, so the final std::rename stays on
        // one filesystem.
        QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        // The QTemporaryFile is closed at the end of this scope but its file is kept, so
        // libxlsxwriter can open the path itself.
        tmp.setAutoRemove(false);
        if (!tmp.open())
            return fail(QStringLiteral("无法创建文件“%1”：%2").arg(path, tmp.errorString()));
        temp = tmp.fileName();
    }
    // Deletes the temporary file on every early return. Clearing file at the end keeps the
    // finished workbook.
    struct Cleanup {
        QString file;
        ~Cleanup()
        {
            if (!file.isEmpty())
                QFile::remove(file);
        }
    } cleanup{temp};
    const QByteArray file = QFile::encodeName(temp);
    lxw_workbook_options options = {};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    if (!wb)
        return fail(QStringLiteral("无法创建文件“%1”").arg(path));
    // The sheet is created under the cleaned name, but an error message shows the name as given.
    const QByteArray sheet = xlsxSheetName(sheetName).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.constData());
    if (!ws) {
        workbook_close(wb);
        return fail(QStringLiteral("无法创建工作表“%1”").arg(sheetName));
    }
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    QHash<QString, lxw_format *> formats;
    // Caches one lxw_format per format string, so each distinct string is added to the workbook
    // once. An empty string means the default format.
    auto formatFor = [&](const QString &f) -> lxw_format * {
        if (f.isEmpty())
            return nullptr;
        lxw_format *fmt = formats.value(f);
        if (!fmt) {
            fmt = workbook_add_format(wb);
            format_set_num_format(fmt, f.toUtf8().constData());
            formats.insert(f, fmt);
        }
        return fmt;
    };
    // Column formats from numberFormats apply only to plain numeric QVariants. A missing entry
    // gives nullptr.
    QList<lxw_format *> columnFormats;
    for (int c = 0; c < headers.size(); ++c)
        columnFormats << formatFor(numberFormats.value(c));
    for (int c = 0; c < headers.size(); ++c) {
        worksheet_write_string(ws, 0, lxw_col_t(c), headers[c].toUtf8().constData(), bold);
        // Width is twice the header length plus 2, bounded to 8–40. For example a 5-character
        // header gives 12.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), qBound(8, int(headers[c].size()) * 2 + 2, 40), nullptr);
    }
    auto writeDate = [&](lxw_row_t row, int col, const QDateTime &dt) {
        lxw_datetime x = {};
        x.year = dt.date().year();
        x.month = dt.date().month();
        x.day = dt.date().day();
        x.hour = dt.time().hour();
        x.min = dt.time().minute();
        x.sec = dt.time().second();
        // A midnight time is written with the date-only format.
        const bool withTime = dt.time() != QTime(0, 0);
        worksheet_write_datetime(ws, row, lxw_col_t(col), &x,
                                 formatFor(withTime ? QStringLiteral("yyyy-mm-dd hh:mm:ss") : QStringLiteral("yyyy-mm-dd")));
    };
    // Row 0 holds the headers, so data starts at row 1.
    lxw_row_t r = 1;
    bool cancelled = false;
    for (const QVariantList &row : rows) {
        // Called when r is a multiple of 256, with the rows already written. The first call is at
        // r=256 with 255.
        if (progress && (r & 255) == 0 && !progress(int(r - 1))) {
            cancelled = true;
            break;
        }
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &v = row[c];
            if (!v.isValid() || v.isNull())
                continue;
            // XlsxNumber is checked before the type switch, and it carries its own format.
            if (v.metaType() == QMetaType::fromType<XlsxNumber>()) {
                const XlsxNumber n = v.value<XlsxNumber>();
                worksheet_write_number(ws, r, lxw_col_t(c), n.value, formatFor(n.format));
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Float:
                worksheet_write_number(ws, r, lxw_col_t(c), v.toDouble(), columnFormats.value(c));
                break;
            // A QDate that is invalid or before 1900 falls through both date cases to the default
            // and is written as its string form.
            case QMetaType::QDate:
                if (v.toDate().isValid() && v.toDate().year() >= 1900) {
                    writeDate(r, c, QDateTime(v.toDate(), QTime(0, 0)));
                    break;
                }
                [[fallthrough]];
            case QMetaType::QDateTime:
                if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid() && v.toDateTime().date().year() >= 1900) {
                    writeDate(r, c, v.toDateTime());
                    break;
                }
                [[fallthrough]];
            default: {
                // Date-like strings become date cells. Number-like strings stay text here.
                if (v.typeId() == QMetaType::QString) {
                    if (const auto dt = xlsxDateFromText(v.toString())) {
                        writeDate(r, c, *dt);
                        break;
                    }
                }
                // A QByteArray is decoded as UTF-8.
                const QByteArray s = (v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray())
                                                                          : v.toString())
                                         .toUtf8();
                worksheet_write_string(ws, r, lxw_col_t(c), s.constData(), nullptr);
            }
            }
        }
        ++r;
    }
    // The workbook is closed even after a cancel, so libxlsxwriter releases it. Cleanup then
    // deletes the file.
    const lxw_error e = workbook_close(wb);
    if (cancelled)
        return fail(QStringLiteral("已取消"));
    if (e != LXW_NO_ERROR)
        return fail(QStringLiteral("无法写入文件“%1”：%2").arg(path, QString::fromUtf8(lxw_strerror(e))));
    // Numbers are shortened in the temporary file, before it is moved over the target.
    if (!shortenNumbers(temp))
        return fail(QStringLiteral("无法写入文件“%1”").arg(path));
    // QTemporaryFile creates files readable by the owner only, so the usual 0644 mode is set.
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                   | QFileDevice::ReadOther);   // as a file written directly
    if (std::rename(file.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QStringLiteral("无法写入文件“%1”").arg(path));
    cleanup.file.clear();
    return true;
}

namespace {
QString csvField(const QString &s)
{
    // Quotes a field only when it holds a comma, quote, CR or LF, and doubles any inner quote. For
    // example a"b,c becomes "a""b,c".
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n'))
        || s.contains(QLatin1Char('\r'))) {
        QString q = s;
        q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    }
    return s;
}
} // namespace

bool writeCsv(const QString &path, const QStringList &headers, const QList<QStringList> &rows, QString *error,
              const std::function<bool(int)> &progress)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, f.errorString());
        return false;
    }
    // A UTF-8 byte order mark starts the file, so spreadsheet programs read it as UTF-8.
    QByteArray out("\xEF\xBB\xBF");
    auto line = [&](const QStringList &cells) {
        QStringList q;
        for (const QString &c : cells)
            q << csvField(c);
        out += q.join(QLatin1Char(',')).toUtf8();
        // Every line ends in CRLF, including the last.
        out += "\r\n";
    };
    line(headers);
    int n = 0;
    for (const QStringList &r : rows) {
        // n counts the row about to be written, so the first call is progress(256) before row 256.
        // Cancelling discards the output and leaves any existing file untouched.
        if (progress && (++n & 255) == 0 && !progress(n)) {
            f.cancelWriting();
            if (error)
                *error = QStringLiteral("已取消");
            return false;
        }
        line(r);
    }
    // The whole buffer is written once. commit then replaces the target only if every write
    // succeeded.
    f.write(out);
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, f.errorString());
        return false;
    }
    return true;
}

} // namespace tavrin::report
