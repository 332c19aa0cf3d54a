#pragma once
// Where the shipped data set sources (cloud/dataset) and the tests' data files (tests/data) live:
// under $TAVRIN_SOURCE when set, else relative to this checkout.
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace tavrin::test {

inline QString datasetSourceDir()
{
    const QString src = qEnvironmentVariable("TAVRIN_SOURCE");
    if (!src.isEmpty())
        return src + QStringLiteral("/cloud/dataset");
    return QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../../cloud/dataset"));
}

// A file under tests/data ("import/customers.xlsx").
inline QString testDataFile(const QString &relative)
{
    const QString src = qEnvironmentVariable("TAVRIN_SOURCE");
    const QString dir = !src.isEmpty() ? src + QStringLiteral("/tests/data")
                                       : QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../data"));
    return dir + QLatin1Char('/') + relative;
}

} // namespace tavrin::test
