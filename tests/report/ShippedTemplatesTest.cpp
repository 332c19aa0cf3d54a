// The print templates shipped with the data set: one per print kind, each usable and >= 1 KB, and
// each fits its paper.
#include "report/Expression.h"
#include "report/Report.h"
#include "report/ReportPages.h"

#include "support/SourcePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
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

// Every shipped template, filled with long texts and large figures, lays out inside the paper's
// printable area, and every text fits its (grown) box.
TEST(ShippedTemplates, EveryTemplateFitsItsPaper)
{
    const QDir dir(test::datasetSourceDir() + QStringLiteral("/templates"));
    const QString longText = QStringLiteral("浙江省杭州市西湖区文三路一百八十八号华星科技大厦十二楼 Room 1208（东侧）");
    for (const QString &name : dir.entryList({QStringLiteral("*.grf")}, QDir::Files, QDir::Name)) {
        TGridppReport gr;
        ASSERT_TRUE(gr.LoadFromFile(dir.absoluteFilePath(name))) << name.toStdString();
        const report::ReportTemplate &t = gr.Template();
        EXPECT_TRUE(t.layoutProblems().isEmpty()) << name.toStdString() << ": " << t.layoutProblems().join(' ').toStdString();
        for (const report::ParameterDef &p : t.parameters)
            gr.ParameterByName(p.name).SetAsString(longText);
        // Every field the template reads: its columns' and the names in its texts.
        QMap<QString, report::ColumnKind> fields;
        for (const report::ColumnDef &c : t.columns)
            fields.insert(c.field.toLower(), c.kind);
        QList<const report::BandDef *> bands{&t.reportHeader, &t.pageHeader, &t.pageFooter, &t.reportFooter};
        for (const report::BandDef *b : bands)
            for (const report::ItemDef &it : b->items) {
                for (const QString &n : report::TextTemplate::parse(it.text).names())
                    if (gr.ParameterIndex(n) == 0 && !fields.contains(n))
                        fields.insert(n, report::ColumnKind::Text);
                if (!it.field.isEmpty() && !fields.contains(it.field.toLower()))
                    fields.insert(it.field.toLower(), report::ColumnKind::Text);
            }
        DataSet ds;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            ds.addField(it.key(), it.value() == report::ColumnKind::Number ? FieldType::Float : FieldType::Text);
        for (int r = 0; r < 60; ++r) {
            QVariantList row;
            for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
                switch (it.value()) {
                case report::ColumnKind::Number: row << 1234567.5 + r; break;
                case report::ColumnKind::Date: row << QStringLiteral("2024-05-01"); break;
                case report::ColumnKind::Check: row << -3; break;
                case report::ColumnKind::Barcode: row << QStringLiteral("6901234567892"); break;
                case report::ColumnKind::Picture: row << QVariant(); break;
                default: row << (it.key().contains(QStringLiteral("date")) ? QStringLiteral("2024-05-01 08:30:00") : longText);
                }
            }
            ds.appendRow(row);
        }
        gr.SetDataSet(ds);
        report::ReportPages pages;
        pages.layout(gr);
        const QRectF area = pages.printableArea().adjusted(-0.01, -0.01, 0.01, 0.01);
        for (int p = 0; p < pages.pageCount(); ++p)
            for (const report::PageItem &it : pages.pageItems(p)) {
                const QRectF box = it.kind == report::PageItem::Line ? QRectF(it.line.p1(), it.line.p2()).normalized() : it.rect;
                const bool inside = box.left() >= area.left() && box.right() <= area.right() && box.top() >= area.top()
                                    && box.bottom() <= area.bottom();
                EXPECT_TRUE(inside) << name.toStdString() << " page " << p + 1 << ": item at " << box.x() << ","
                                                << box.y() << " " << box.width() << "×" << box.height();
                if (it.kind != report::PageItem::Text)
                    continue;
                report::TextMetrics &m = pages.fonts().metrics(it.font);
                EXPECT_LE(it.lines.size() * m.lineHeight(), it.rect.height() + 0.01) << name.toStdString() << " page " << p + 1;
                for (const QString &line : it.lines)
                    EXPECT_LE(m.width(line), it.rect.width() + 0.01) << name.toStdString() << " page " << p + 1 << ": "
                                                                     << line.toStdString();
            }
    }
}
