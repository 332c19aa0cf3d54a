// The display templates of the list windows shipped with the data set: seed blobs equal the files,
// each file is a usable template of at least 1 KB, tick windows have their check column.
#include "reportengine/Report.h"

#include "support/SourcePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tavrin;

TEST(ListTemplates, SeedAndFilesAgreeAndLoad)
{
    // The rows of the list windows' templates in the shipped seed.
    const QString seed = test::shippedDatasetScript(QStringLiteral("seed/40-templates.sql"));
    const qsizetype start = seed.indexOf(QStringLiteral("INSERT OR IGNORE INTO cq_show_template"));
    ASSERT_GE(start, 0);
    const QString sql = seed.mid(start, seed.indexOf(QLatin1Char(';'), start) - start);
    QRegularExpression row("\\((\\d+), '([^']+)', X'([0-9A-F]+)'");
    QList<int> ids;
    for (auto it = row.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        const int id = m.captured(1).toInt();
        ids << id;
        const QString file = test::datasetSourceDir() + QStringLiteral("/templates/list-%1.grf").arg(id);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QByteArray bytes = f.readAll();
        EXPECT_GE(bytes.size(), 1024) << file.toStdString();
        EXPECT_EQ(QByteArray::fromHex(m.captured(3).toLatin1()), bytes) << "seed blob differs from " << file.toStdString();
        TGridppReport gr;
        ASSERT_TRUE(gr.LoadFromFile(file)) << file.toStdString() << ": " << gr.LastError().toStdString();
        EXPECT_TRUE(gr.HasDetailGrid());
        for (const char *p : {"打印公司名称", "打印公司地址", "打印公司联系方式"})
            EXPECT_GT(gr.ParameterIndex(QString::fromUtf8(p)), 0) << id;
        const bool ticks = QList<int>{1, 2, 3, 5, 8, 9, 121, 201}.contains(id);
        const int check = gr.Template().columnIndex("CheckBox");
        EXPECT_EQ(check >= 0, ticks) << id;
        if (check >= 0) {
            EXPECT_EQ(gr.Template().columns.at(check).field, "FCHECK");
        }
    }
    EXPECT_EQ(ids, (QList<int>{1, 2, 3, 4, 5, 6, 8, 9, 51, 56, 61, 66, 71, 76, 101, 106, 81, 86, 126, 116, 121, 201, 11, 16, 21}));
}
