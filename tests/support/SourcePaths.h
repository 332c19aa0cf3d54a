#pragma once
// Where the checkout, the shipped data set sources (cloud/dataset) and the tests' data files
// (tests/data) live: under $TAVRIN_SOURCE when set, else relative to this checkout; and the scripts
// as the build ships them (the template seed is generated from cloud/dataset/templates at build time).
#include "DataSetStore.h"

#include <QDir>
#include <QFile>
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

// A script of the data set as built into the program, e.g. "seed/40-templates.sql"; empty when absent.
inline QString shippedDatasetScript(const QString &relativePath)
{
    tavrin::cloud::DataSetStore::scriptFiles();   // makes the data set's resources available
    QFile f(QStringLiteral(":/dataset/") + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

} // namespace tavrin::test
