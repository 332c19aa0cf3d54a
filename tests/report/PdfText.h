#pragma once
// What a printed PDF holds, read back with poppler's tools.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tavrin::test {

inline QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of one page (1-based) or of all pages (0), in reading order, without any white space.
inline QString pdfText(const QString &pdf, int page = 0)
{
    QStringList args{QStringLiteral("-raw")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << pdf << QStringLiteral("-");
    QString text = runTool(QStringLiteral("pdftotext"), args);
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The text of every page, in order, from one run of the tool: pages end at form feeds.
inline QStringList pdfPageTexts(const QString &pdf)
{
    QStringList pages = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();   // the form feed after the last page
    for (QString &text : pages)
        text.remove(QRegularExpression(QStringLiteral("\\s")));
    return pages;
}

// The number of pages, -1 when the file cannot be read.
inline int pdfPages(const QString &pdf)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace tavrin::test
