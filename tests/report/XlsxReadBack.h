#pragma once
// Reads the first sheet of an .xlsx file back into text cells (minizip + QXmlStreamReader), so
// that tests check what the writer produced.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <minizip/unzip.h>

namespace tavrin::test {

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
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            type = x.attributes().value(QLatin1String("t")).toString();
        } else if (x.isStartElement() && x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            int col = 0, i = 0;
            while (i < ref.size() && ref.at(i).isLetter())
                col = col * 26 + (ref.at(i++).unicode() - 'A' + 1);
            const int row = ref.mid(i).toInt();
            while (rows.size() < row)
                rows << QStringList();
            QStringList &r = rows[row - 1];
            while (r.size() < col)
                r << QString();
            r[col - 1] = type == QLatin1String("s") ? shared.value(v.toInt()) : v;
        }
    }
    return rows;
}

} // namespace tavrin::test
