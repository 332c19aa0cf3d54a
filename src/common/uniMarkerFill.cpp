/*
 * Fills the "[#name#]" markers of a template from field-map rows. FieldMapRulesFrom turns the rows
 * into trimmed rules, FillFieldMap reads one value per single-value rule and then runs the one
 * select that BuildFieldMapQuery builds, and ApplyMarkers or ApplyMarkersToJson put the values
 * into the text. Every read goes through a MarkerReader, by default one shared reader that hands
 * each statement to the data server. SMS_BuildDiyContent chains the steps for an SMS template: the
 * template row, then the valid rules of its kind, then the fill, then the replacement.
 */
#include "common/uniMarkerFill.h"

#include "common/SqlText.h"
#include "platform/Guarded.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavrin {

namespace {

// Only the text "1" turns a rule's FSelect, FSum or FGroup on; "01", "2" or "true" leave it off.
const QString kOne = QStringLiteral("1");

// Both reads return the data server's own success flag unchanged, so a failed call reaches
// FillFieldMap as false.
class DataServerReader : public MarkerReader {
public:
    bool getValue(const QString &sql, QString &value) override { return DATASRV_GetValue(sql, value); }
    bool openDataSet(const QString &sql, DataSet &rows) override { return DATASRV_OpenDataSet(sql, rows); }
};

// Replaces markers in string values only, at any depth; object keys, numbers, booleans and null
// come back unchanged. Arrays and objects are rebuilt from copies, so the caller's value is left
// as it was.
QJsonValue fillJson(const QJsonValue &v, const MarkerList &markers)
{
    if (v.isString())
        return QJsonValue(ApplyMarkers(v.toString(), markers));
    if (v.isArray()) {
        QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            a[i] = fillJson(a.at(i), markers);
        return a;
    }
    if (v.isObject()) {
        QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            it.value() = fillJson(it.value(), markers);
        return o;
    }
    return v;
}

// The inside of a JSON string literal for text.
QString jsonEscaped(const QString &text)
{
    // Lets the JSON writer do the escaping: the text is wrapped in a one-element array and the two
    // leading and two trailing bytes are cut off. For abc the document is ["abc"], 7 bytes, and
    // mid(2, 3) gives abc.
    const QByteArray doc = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // ["..."]
    return QString::fromUtf8(doc.mid(2, doc.size() - 4));
}

// Goes by SqlId, so a text counts as a whole number exactly when SqlId accepts it as an id; this
// decides whether a value may go into a statement.
bool isWholeNumber(const QString &text) { return SqlId(text).has_value(); }

} // namespace

MarkerReader &DataServerMarkerReader()
{
    // One reader for the whole run, built on first use; it has no members, so callers on any
    // thread share it.
    static DataServerReader reader;
    return reader;
}

QList<FieldMapRule> FieldMapRulesFrom(const DataSet &rows)
{
    QList<FieldMapRule> out;
    // One rule per row, in row order; that order fixes the order of the select, sum and group
    // lists and of the markers.
    for (int i = 0; i < rows.recordCount(); ++i) {
        FieldMapRule r;
        r.FSelect = rows.textAt(i, QStringLiteral("FSelect")).trimmed();
        r.FSum = rows.textAt(i, QStringLiteral("FSum")).trimmed();
        r.FGroup = rows.textAt(i, QStringLiteral("FGroup")).trimmed();
        r.FFieldName = rows.textAt(i, QStringLiteral("FFieldName")).trimmed();
        r.FMAPName = rows.textAt(i, QStringLiteral("FMAPName")).trimmed();
        r.FUSESQL = rows.textAt(i, QStringLiteral("FUSESQL")).trimmed();
        out << r;
    }
    return out;
}

QString ApplyMarkers(QString text, const MarkerList &markers)
{
    // Each replacement runs on the text as already changed, so a value that contains a later
    // marker is replaced again: with [#A#] to "[#B#]" and then [#B#] to "x", "[#A#]" ends as "x".
    for (const auto &m : markers)
        text.replace(m.first, m.second);
    return text;
}

QString ApplyMarkersToJson(const QString &json, const MarkerList &markers)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    // Only a parsed object or array is rebuilt; a bare value or a parse error takes the text path
    // below.
    if (err.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray())) {
        const QJsonValue filled = fillJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()), markers);
        const QJsonDocument out = filled.isObject() ? QJsonDocument(filled.toObject()) : QJsonDocument(filled.toArray());
        // The rebuilt document is written compactly, so the template's own spacing is not kept.
        return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
    }
    // Each value is escaped as the inside of a JSON string first, so a quote or line break in it
    // cannot end the string the marker stands in.
    MarkerList escaped;
    for (const auto &m : markers)
        escaped << qMakePair(m.first, jsonEscaped(m.second));
    return ApplyMarkers(json, escaped);
}

QString BuildFieldMapQuery(const QList<FieldMapRule> &rules, const QString &view, const QString &where)
{
    // Each FSum rule adds SUM(field) as field under its own name; the trailing comma is chopped
    // off afterwards.
    QString sumList;
    for (const auto &r : rules)
        if (r.FSum == kOne)
            sumList += QStringLiteral("SUM(") + r.FFieldName + QStringLiteral(") as ") + r.FFieldName + QLatin1Char(',');
    if (!sumList.isEmpty()) {
        sumList.chop(1);
        sumList = QStringLiteral("  ") + sumList + QStringLiteral("  ");
    }
    QString selectList;
    for (const auto &r : rules)
        if (r.FSelect == kOne)
            selectList += r.FFieldName + QLatin1Char(',');
    if (!selectList.isEmpty()) {
        selectList.chop(1);
        selectList = QLatin1Char(' ') + selectList + QStringLiteral("  ");
        // Sums enter the statement only behind a select list. With select FA, sum FB and group FA
        // the result reads select FA, SUM(FB) as FB from view where 1=1 and where group by FA,
        // spacing aside.
        if (!sumList.isEmpty())
            selectList += QLatin1Char(',') + sumList + QStringLiteral("  ");
    }
    QString groupList;
    for (const auto &r : rules)
        if (r.FGroup == kOne)
            groupList += r.FFieldName + QLatin1Char(',');
    if (!groupList.isEmpty()) {
        groupList.chop(1);
        groupList = QStringLiteral(" group by ") + groupList + QStringLiteral("  ");
    }
    // Without any FSelect row nothing is built, even when sum or group rows exist; callers take
    // the empty text as no query.
    if (selectList.isEmpty())
        return QString();
    return QStringLiteral(" select ") + selectList + QStringLiteral(" from ") + view + QStringLiteral(" where 1=1 and ")
        + where + groupList;
}

FieldMapFillResult FillFieldMap(const QList<FieldMapRule> &rules, const QString &view, const QString &customerId,
                                const QString &where, bool emptyResultReplaces, MarkerReader &reader)
{
    FieldMapFillResult res;
    const QString csMarker = QStringLiteral("[#GET_QIANKUAN_CSID#]");
    const QString cs = customerId.trimmed();

    // Single values, each by its own statement.
    for (const auto &r : rules) {
        // Single-value rules are the unselected ones that carry their own statement; a selected
        // rule is read from the view query instead, even when it also has FUSESQL.
        if (r.FSelect == kOne || r.FUSESQL.isEmpty())
            continue;
        QString sql = r.FUSESQL;
        sql.replace(QStringLiteral("[#TABLENAME#]"), view);
        QString value;
        // A statement naming the customer marker runs only for a whole-number id and gets no where
        // clause; any other statement gets the document's where and limit 1. Either way the marker
        // is listed, with empty text when the id was refused or the read gave nothing.
        if (sql.contains(csMarker)) {
            if (isWholeNumber(cs)) {
                sql.replace(csMarker, cs);
                reader.getValue(sql, value);
            }
        } else {
            sql += QStringLiteral(" where 1=1 and ") + where + QStringLiteral(" limit 1 ");
            reader.getValue(sql, value);
        }
        // Single-value markers come first in the list, so ApplyMarkers replaces them before any
        // view-query marker with the same text.
        res.markers << qMakePair(Marker(r.FMAPName), value);
    }

    // Selected, summed and grouped fields: one query on the view.
    res.query = BuildFieldMapQuery(rules, view, where);
    if (res.query.isEmpty())
        return res;
    res.queryBuilt = true;
    DataSet rows;
    // A failed view query keeps the single values already read but sets queryFailed;
    // SMS_BuildDiyContent then gives no text.
    if (!reader.openDataSet(res.query, rows)) {
        res.queryFailed = true;
        return res;
    }
    // With no row and emptyResultReplaces false, the selected and summed markers are not listed,
    // so ApplyMarkers leaves them in the text; with it true, each gets empty text.
    if (rows.recordCount() == 0 && !emptyResultReplaces)
        return res;
    for (const auto &r : rules) {
        if (r.FSelect != kOne && r.FSum != kOne)
            continue;
        // Only the first row is read, so a grouping that yields several rows still fills each
        // marker from row 0.
        const QString value = rows.recordCount() > 0 ? rows.textAt(0, r.FFieldName) : QString();
        res.markers << qMakePair(Marker(r.FMAPName), value);
    }
    return res;
}

void SMS_BuildDiyContent(const QString &templateId, const QString &interId, const QString &csid,
                         const QString &where, QString &content)
{
    SMS_BuildDiyContent(templateId, interId, csid, where, content, DataServerMarkerReader());
}

void SMS_BuildDiyContent(const QString &templateId, const QString &interId, const QString &csid,
                         const QString &where, QString &content, MarkerReader &reader)
{
    Q_UNUSED(interId);
    // content is cleared first and set only at the last step, so every early return leaves it
    // empty; when guarded returns false it is cleared again.
    content.clear();
    if (!guarded("SMS_BuildDiyContent", [&] {
        const QString id = templateId.trimmed();
        // A template id or a document kind that is not a whole number is refused before it reaches
        // a statement.
        if (!isWholeNumber(id))
            return;
        DataSet tpl;
        if (!reader.openDataSet(QStringLiteral("select FBillType,FTableName,FCONTENT from sms_diy_template where FItemID=")
                                    + id,
                                tpl)
            || tpl.recordCount() == 0)
            return;
        const QString kind = tpl.textAt(0, QStringLiteral("FBillType")).trimmed();
        const QString view = tpl.textAt(0, QStringLiteral("FTableName")).trimmed();
        const QString text = tpl.textAt(0, QStringLiteral("FCONTENT")).trimmed();
        if (text.isEmpty() || !isWholeNumber(kind))
            return;
        DataSet map;
        const QString mapSql = QStringLiteral("select * from sms_diy_fieldMAP where IfNull(FValid,0)=1 and FBillType=") + kind;
        if (!reader.openDataSet(mapSql, map))
            return;
        // Runs with emptyResultReplaces set, so for an empty result the SMS shows empty text for
        // the selected markers instead of the raw markers.
        const FieldMapFillResult fill = FillFieldMap(FieldMapRulesFrom(map), view, csid, where, true, reader);
        // Without a select rule, or when the view query failed, the template gives no text, even
        // if single values were read.
        if (!fill.queryBuilt || fill.queryFailed)
            return;
        content = ApplyMarkers(text, fill.markers);
    }))
        content.clear();
}

} // namespace tavrin
