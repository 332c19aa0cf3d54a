// Every shipped print and display template names only fields that its query gives: each template
// file <name>.grf has beside it <name>.sql, the query of the window or print view that feeds it; the
// query runs against a fresh data set and the template is checked against the columns it returns.
#include "reportengine/Template.h"
#include "server/uniComDataSrv.h"
#include "support/CloudFixture.h"
#include "support/SourcePaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;

namespace {

// The query of a template's .sql file: comment lines dropped, lines joined.
QString readQuery(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QStringList lines;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QStringLiteral("--")))
            lines << line.trimmed();
    return lines.join(QLatin1Char(' ')).trimmed();
}

// Empty when every field the template names is a column of the query (or a parameter or a
// computed field of the template); else what is wrong.
QString fieldProblem(const QByteArray &templateJson, const QString &query)
{
    report::ReportTemplate t;
    QString error;
    if (!report::ReportTemplate::fromJson(templateJson, t, &error))
        return QStringLiteral("template does not load: ") + error;
    DataSet rows;
    if (!DATASRV_OpenDataSet(query, rows))
        return QStringLiteral("query fails: ") + query;
    t.fields.clear();
    for (const Field &f : rows.fields())
        t.fields << report::FieldDef{f.name, QStringLiteral("text")};
    return t.validate();
}

class TemplateFieldsTest : public test::CloudTest {};

} // namespace

TEST_F(TemplateFieldsTest, EveryShippedTemplateNamesOnlyFieldsOfItsQuery)
{
    const QDir dir(test::datasetSourceDir() + QStringLiteral("/templates"));
    const QStringList files = dir.entryList({QStringLiteral("*.grf")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 26);
    for (const QString &name : files) {
        const QString base = name.chopped(4);
        const QString query = readQuery(dir.absoluteFilePath(base + QStringLiteral(".sql")));
        ASSERT_FALSE(query.isEmpty()) << base.toStdString() << ".sql: every template needs its query";
        QFile f(dir.absoluteFilePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(fieldProblem(f.readAll(), query), QString()) << name.toStdString();
    }
}

TEST_F(TemplateFieldsTest, AFieldTheQueryLacksFailsTheCheck)
{
    QFile f(test::datasetSourceDir() + QStringLiteral("/templates/list-5.grf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    const QString query = readQuery(test::datasetSourceDir() + QStringLiteral("/templates/list-5.sql"));
    ASSERT_EQ(fieldProblem(QJsonDocument(doc).toJson(), query), QString());

    // A column that reads a field the staff query does not give.
    QJsonObject detail = doc.value(QStringLiteral("detail")).toObject();
    QJsonArray columns = detail.value(QStringLiteral("columns")).toArray();
    columns.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("FCSName")},
                               {QStringLiteral("caption"), QStringLiteral("商户")},
                               {QStringLiteral("field"), QStringLiteral("FCSName")}});
    detail.insert(QStringLiteral("columns"), columns);
    doc.insert(QStringLiteral("detail"), detail);
    EXPECT_TRUE(fieldProblem(QJsonDocument(doc).toJson(), query).contains(QStringLiteral("FCSName")));

    // A text of a band that names one.
    QJsonObject bad = QJsonDocument::fromJson([&] {
        f.seek(0);
        return f.readAll();
    }()).object();
    bad.insert(QStringLiteral("groups"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("g")},
                                                                {QStringLiteral("by"), QStringLiteral("FEMName")},
                                                                {QStringLiteral("header"), QStringLiteral("[#FNoSuchField#]")}}});
    EXPECT_TRUE(fieldProblem(QJsonDocument(bad).toJson(), query).contains(QStringLiteral("FNoSuchField"), Qt::CaseInsensitive));
}
