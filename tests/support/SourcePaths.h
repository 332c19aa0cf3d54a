#pragma once
// Where the checkout, the shipped data set sources (cloud/dataset) and the tests' data files
// (tests/data) live: under $TAVRIN_SOURCE when set, else relative to this checkout.
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace tavrin::test {

// The checkout's top folder: $TAVRIN_SOURCE when set, else relative to this file.
inline QString sourceDir()
{
    const QString src = qEnvironmentVariable("TAVRIN_SOURCE");
    if (!src.isEmpty())
        return src;
    return QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../..")));
}

inline QString datasetSourceDir()
{
    return sourceDir() + QStringLiteral("/cloud/dataset");
}

// A file under tests/data ("import/customers.xlsx").
inline QString testDataFile(const QString &relative)
{
    return sourceDir() + QStringLiteral("/tests/data/") + relative;
}

} // namespace tavrin::test
