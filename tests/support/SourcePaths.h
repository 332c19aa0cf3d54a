#pragma once
// Where the shipped data set sources (cloud/dataset) live: under $TAVRIN_SOURCE when set, else
// relative to this checkout.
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

} // namespace tavrin::test
