/*
 * Opens an .xlsx file as a zip archive and parses its XML parts into plain lists, so tests can
 * check what a workbook writer produced. zipEntry pulls the bytes of one part. readXlsx resolves
 * the shared-string table and places each valued cell of sheet1 into a grid of text rows.
 * readXlsxCells runs readXlsx, then walks the same sheet again and marks each placed cell as
 * numeric or not, with its number format code from styles.xml. A missing file or part reads as
 * empty bytes, so the affected table or grid comes out empty instead of failing.
 */
#pragma once
// Reads the first sheet of an .xlsx file back into text cells (minizip + QXmlStreamReader), so
// that tests check what the writer produced.
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <minizip/unzip.h>

namespace tavrin::test {

// Gives empty bytes when the archive won't open or the entry can't be found or opened; reading
// stops at the first call that returns 0 or a negative error code.
inline QByteArray zipEntry(const QString &path, const char *entry)
{
    QByteArray out;
    unzFile zf = unzOpen(QFile::encodeName(path).constData());
    if (!zf)
        return out;
    if (unzLocateFile(zf, entry, 0) == UNZ_OK && unzOpenCurrentFile(zf) == UNZ_OK) {
        char buf[8192];
        int n;
        while ((n = unzReadCurrentFile(zf, buf, sizeof buf)) > 0)
            out.append(buf, n);
        unzCloseCurrentFile(zf);
    }
    unzClose(zf);
    return out;
}

// Rows of cells as text ("" for empty cells); numbers as written in the file.
inline QList<QStringList> readXlsx(const QString &path, QString *sheetName = nullptr)
{
    QStringList shared;
    {
        // A rich-text shared string has several t runs inside one si, and they are joined into one
        // string; the list index is the number that cells of type s refer to.
        QXmlStreamReader x(zipEntry(path, "xl/sharedStrings.xml"));
        QString cur;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                inSi = true;
                cur.clear();
            } else if (x.isStartElement() && x.name() == QLatin1String("t") && inSi) {
                cur += x.readElementText();
            } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
                shared << cur;
                inSi = false;
            }
        }
    }
    // Only the first sheet element's name is taken, to match the single sheet read below.
    if (sheetName) {
        QXmlStreamReader x(zipEntry(path, "xl/workbook.xml"));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                *sheetName = x.attributes().value(QLatin1String("name")).toString();
                break;
            }
        }
    }
    QList<QStringList> rows;
    QXmlStreamReader x(zipEntry(path, "xl/worksheets/sheet1.xml"));
    QString ref, type;
    while (!x.atEnd()) {
        x.readNext();
        // The reference and type are kept from the c element so that the v element that follows
        // can be placed with them.
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            type = x.attributes().value(QLatin1String("t")).toString();
        } else if (x.isStartElement() && x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            int col = 0, i = 0;
            // Column letters are read as base 26 with A = 1, so "AB12" gives column 1×26 + 2 = 28
            // and row 12.
            while (i < ref.size() && ref.at(i).isLetter())
                col = col * 26 + (ref.at(i++).unicode() - 'A' + 1);
            const int row = ref.mid(i).toInt();
            // Missing rows and cells are padded with empty entries, so gaps read as "" and the
            // 1-based reference maps to a 0-based index.
            while (rows.size() < row)
                rows << QStringList();
            QStringList &r = rows[row - 1];
            while (r.size() < col)
                r << QString();
            // A shared-string index outside the table gives an empty string.
            r[col - 1] = type == QLatin1String("s") ? shared.value(v.toInt()) : v;
        }
    }
    return rows;
}

// One cell of the first sheet: whether it was written as a number, and its number format.
struct XlsxCell {
    QString text;     // the number as written, or the text
    bool number = false;
    QString format;   // the format code; empty for General
};

// Rows of cells with their kind and format ("" cells where none was written).
inline QList<QList<XlsxCell>> readXlsxCells(const QString &path)
{
    // Number formats: the built-in ones libxlsxwriter maps to, and the file's own.
    QHash<int, QString> codes{{1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}};
    // Indexed by a cell's s attribute: the n-th xf inside cellXfs holds the numFmtId for style n.
    QList<int> xfFormats;
    {
        QXmlStreamReader x(zipEntry(path, "xl/styles.xml"));
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("numFmt"))
                codes.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                             x.attributes().value(QLatin1String("formatCode")).toString());
            else if (x.isStartElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (x.isEndElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            else if (inCellXfs && x.isStartElement() && x.name() == QLatin1String("xf"))
                xfFormats << x.attributes().value(QLatin1String("numFmtId")).toInt();
        }
    }
    const QList<QStringList> texts = readXlsx(path);
    QList<QList<XlsxCell>> rows;
    for (const QStringList &r : texts) {
        QList<XlsxCell> row;
        for (const QString &t : r)
            row << XlsxCell{t, false, QString()};
        rows << row;
    }
    QXmlStreamReader x(zipEntry(path, "xl/worksheets/sheet1.xml"));
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != QLatin1String("c"))
            continue;
        const QString ref = x.attributes().value(QLatin1String("r")).toString();
        const QString type = x.attributes().value(QLatin1String("t")).toString();
        const int style = x.attributes().value(QLatin1String("s")).toInt();
        int col = 0, i = 0;
        while (i < ref.size() && ref.at(i).isLetter())
            col = col * 26 + (ref.at(i++).unicode() - 'A' + 1);
        const int row = ref.mid(i).toInt();
        // Cells without a v were never placed by readXlsx, so they fall outside the grid and are
        // skipped.
        if (row < 1 || row > rows.size() || col < 1 || col > rows[row - 1].size())
            continue;
        XlsxCell &cell = rows[row - 1][col - 1];
        // A cell with no t attribute or with t="n" counts as a number; a missing s reads as 0 and
        // takes the first xf, and an unknown format id gives an empty code, which means General.
        cell.number = type.isEmpty() || type == QLatin1String("n");
        cell.format = codes.value(xfFormats.value(style));
    }
    return rows;
}

} // namespace tavrin::test
