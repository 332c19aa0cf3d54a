// The print templates shipped with the data set: one per print kind, each usable and >= 1 KB.
#include "report/Report.h"
#include "report/ReportPages.h"

#include "support/SourcePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace tavrin;

TEST(ShippedTemplates, EveryPrintKindHasAUsableTemplate)
{
    const QString sql = test::shippedDatasetScript(QStringLiteral("seed/40-templates.sql"));
    ASSERT_FALSE(sql.isEmpty());
    // (id, 'name', kind, 'description', 1, '0', X'<file bytes>')
    QRegularExpression row(QStringLiteral("\\((\\d+), '([^']+)', (\\d+), '[^']*', 1, '0', X'([0-9A-F]+)'\\)"));
    QSet<int> kinds;
    int rows = 0;
    for (auto it = row.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        ++rows;
        kinds.insert(m.captured(3).toInt());
        const QString file = test::datasetSourceDir() + QStringLiteral("/templates/doc-%1.grf").arg(m.captured(1));
        EXPECT_GE(QFileInfo(file).size(), 1024) << file.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QByteArray::fromHex(m.captured(4).toLatin1()), f.readAll()) << "seed blob differs from " << file.toStdString();
        TGridppReport gr;
        ASSERT_TRUE(gr.LoadFromFile(file)) << file.toStdString() << ": " << gr.LastError().toStdString();
        EXPECT_TRUE(gr.HasDetailGrid()) << file.toStdString();   // the print window fetches rows only then
        for (const char *p : {"打印公司名称", "打印公司地址", "打印公司联系方式"})
            EXPECT_GT(gr.ParameterIndex(QString::fromUtf8(p)), 0);
        gr.SetDataSet(DataSet());
        report::ReportPages pages;
        pages.layout(gr);
        EXPECT_EQ(pages.pageCount(), 1);
    }
    EXPECT_EQ(rows, 14);
    for (int k : {102, 103, 104, 112, 113, 150, 151, 1000, 1003, 1005, 1105, 1205, 4101, 4102})
        EXPECT_TRUE(kinds.contains(k)) << k;
}

TEST(ShippedTemplates, EveryTemplateFileLoads)
{
    const QDir dir(test::datasetSourceDir() + QStringLiteral("/templates"));
    const QStringList files = dir.entryList({QStringLiteral("*.grf")}, QDir::Files, QDir::Name);
    EXPECT_GE(files.size(), 14);
    for (const QString &name : files) {
        const QString file = dir.absoluteFilePath(name);
        EXPECT_GE(QFileInfo(file).size(), 1024) << name.toStdString();
        TGridppReport gr;
        EXPECT_TRUE(gr.LoadFromFile(file)) << name.toStdString() << ": " << gr.LastError().toStdString();
    }
}
