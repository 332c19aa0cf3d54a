#pragma once
// Filling "[#name#]" markers of document templates (document SMS texts, WeChat template messages)
// from the field-map rules of a document kind (sms_diy_fieldMAP, WX_fieldMAP): single values by
// their own statement, selected, summed and grouped fields by one query on the template's view.
#include "server/DataSet.h"
#include <QList>
#include <QPair>
#include <QString>

namespace tavrin {

// One field-map row, every column trimmed.
struct FieldMapRule {
    QString FSelect, FSum, FGroup, FFieldName, FMAPName, FUSESQL;
};
QList<FieldMapRule> FieldMapRulesFrom(const DataSet &rows);

// Marker text and its value, applied one after another in list order.
using MarkerList = QList<QPair<QString, QString>>;

// The reads of the fill (the data server by default; any thread).
class MarkerReader {
public:
    virtual ~MarkerReader() = default;
    virtual bool getValue(const QString &sql, QString &value) = 0;   // false: the call failed
    virtual bool openDataSet(const QString &sql, DataSet &rows) = 0;
};
MarkerReader &DataServerMarkerReader();

struct FieldMapFillResult {
    bool queryBuilt = false;     // a select list existed, so the view was queried
    bool queryFailed = false;    // that query failed
    QString query;               // the statement on the view ("" without a select list)
    MarkerList markers;          // single values, then the query's values
};

// The field-map fill. emptyResultReplaces: an empty query result replaces the selected markers by
// empty text (SMS) instead of leaving them (WeChat). A customer id that is not a whole number is
// never put into a statement: a rule that needs it gets an empty value.
FieldMapFillResult FillFieldMap(const QList<FieldMapRule> &rules, const QString &view,
                                const QString &customerId, const QString &where,
                                bool emptyResultReplaces, MarkerReader &reader);

// The select statement of the fill (steps of the select, sum and group lists); empty without a
// select row.
QString BuildFieldMapQuery(const QList<FieldMapRule> &rules, const QString &view, const QString &where);

// Replaces every "[#" name "#]" of the list in text, in list order (markers carry the brackets).
QString ApplyMarkers(QString text, const MarkerList &markers);
// The same inside every string value of a JSON document, written back with a JSON writer so that
// quotes, backslashes and line breaks in values stay intact. A text that is not JSON gets the
// values JSON-escaped in place (markers stand inside JSON strings).
QString ApplyMarkersToJson(const QString &json, const MarkerList &markers);

// "[#" + name + "#]".
inline QString Marker(const QString &name) { return QStringLiteral("[#") + name + QStringLiteral("#]"); }

// The document SMS text of a template: its FCONTENT with the markers of the valid sms_diy_fieldMAP
// rules of its document kind filled from its view with " where 1=1 and " + where. interId is not
// used. content is empty when the template has no text, it has no select rule, or a read failed.
void SMS_BuildDiyContent(const QString &templateId, const QString &interId, const QString &csid,
                         const QString &where, QString &content);
// The same with the reads given (tests, other threads).
void SMS_BuildDiyContent(const QString &templateId, const QString &interId, const QString &csid,
                         const QString &where, QString &content, MarkerReader &reader);

} // namespace tavrin
