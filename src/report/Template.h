#pragma once
// The report template: a JSON document (the content of the .grf files). Lengths are millimetres.
//
// {
//   "format": "tavrin-report", "version": 1,
//   "title": "发货单",
//   "page": {"paper": "A4"|"A5"|"Letter"|"Custom", "orientation": "portrait"|"landscape",
//            "width": 210, "height": 297, "margins": {"left":10,"top":10,"right":10,"bottom":10},
//            "printer": "", "fontFamily": "WenQuanYi Micro Hei", "fontSize": 9},
//   "parameters": [{"name": "打印公司名称", "type": "text"|"date"|"number", "value": ""}],
//   "fields": [{"name": "FAmount", "type": "text"|"number"|"integer"|"date"|"blob"}],   // optional
//   "computed": [{"name": "FNet", "expression": "FAmount - IfNull(FZhekou,0)"}],
//   "detail": {"enabled": true, "rowHeight": 6, "headerHeight": 7, "fontSize": 9, "columns": [
//       {"name": "CheckBox", "caption": "选择", "field": "FCHECK", "width": 12, "align": "left"|"center"|"right",
//        "format": "#,##0.00", "kind": "text"|"number"|"date"|"picture"|"barcode"|"check",
//        "symbology": "code128", "visible": true}]},
//   "sort": [{"field": "FDate", "descending": false}],
//   "groups": [{"name": "客户", "by": "FCSName", "header": "客户：[#FCSName#]", "footer": "小计",
//               "totals": [{"column": "FAmount", "expression": "Sum(FAmount)", "format": "#,##0.00"}],
//               "newPage": false, "headerBand": {...}, "footerBand": {...}}],
//   "grandTotal": {"text": "合计", "totals": [...]},          // absent or no totals: no total line
//   "pageTotal": {"text": "本页合计", "totals": [...]},        // printed pages only
//   "bands": {"reportHeader": BAND, "pageHeader": BAND, "pageFooter": BAND, "reportFooter": BAND},
//   "comment": "..."
// }
// BAND: {"height": 20, "items": [ITEM...]}
// ITEM: {"type": "text"|"field"|"line"|"picture"|"barcode", "x":0, "y":0, "width":60, "height":6,
//        "text": "单号：[#FBillNo#]" (text, barcode), "field": "FBillNo" (field, picture, barcode),
//        "format": "", "fontSize": 9, "bold": false, "align": "left"|"center"|"right",
//        "x2": 0, "y2": 0, "lineWidth": 0.3 (line), "data": "<base64 image>" (picture),
//        "symbology": "code128"|"ean13"|"qrcode"|"code39" (barcode)}
// Texts may hold [#expression#] places (see Expression.h). Totals' expressions are evaluated over
// the rows of their group, page or report.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavrin::report {

enum class ColumnKind { Text, Number, Date, Picture, Barcode, Check };
enum class ItemType { Text, Field, Line, Picture, Barcode };

struct ParameterDef {
    QString name;
    QString type = QStringLiteral("text");   // text, date, number
    QString value;                           // default value as text
};

struct FieldDef {
    QString name;
    QString type = QStringLiteral("text");
};

struct ComputedDef {
    QString name;
    QString expression;
};

struct ColumnDef {
    QString name;
    QString caption;
    QString field;
    double width = 25;                       // mm
    Qt::Alignment align = Qt::AlignLeft;
    QString format;
    ColumnKind kind = ColumnKind::Text;
    QString symbology = QStringLiteral("code128");
    bool visible = true;
};

struct SortDef {
    QString field;
    bool descending = false;
};

struct TotalDef {
    QString column;                          // the detail column under which the value stands
    QString expression;                      // e.g. "Sum(FAmount)"
    QString format;
};

struct ItemDef {
    ItemType type = ItemType::Text;
    double x = 0, y = 0, width = 40, height = 6;
    QString text;
    QString field;
    QString format;
    double fontSize = 0;                     // 0: the page's font size
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft;
    double x2 = 0, y2 = 0, lineWidth = 0.3;
    QByteArray data;                         // picture bytes
    QString symbology = QStringLiteral("code128");
};

struct BandDef {
    double height = 0;
    QList<ItemDef> items;
    bool isEmpty() const { return items.isEmpty() && height <= 0; }
};

struct GroupDef {
    QString name;
    QString by;                              // field whose change starts a new group
    QString header;                          // header line text; empty: no header line
    QString footer;                          // footer line label
    QList<TotalDef> totals;
    bool newPage = false;
    BandDef headerBand;
    BandDef footerBand;
};

struct TotalLineDef {
    QString text;
    QList<TotalDef> totals;
    bool isEmpty() const { return totals.isEmpty() && text.isEmpty(); }
};

struct PageDef {
    QString paper = QStringLiteral("A4");
    bool landscape = false;
    double width = 210, height = 297;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    QString printer;
    QString fontFamily = QStringLiteral("WenQuanYi Micro Hei");
    double fontSize = 9;
};

struct ReportTemplate {
    QString title;
    PageDef page;
    QList<ParameterDef> parameters;
    QList<FieldDef> fields;                  // declared record fields; empty: taken from the data
    QList<ComputedDef> computed;
    bool detailEnabled = true;
    double rowHeight = 6, headerHeight = 7, detailFontSize = 0;
    QList<ColumnDef> columns;
    QList<SortDef> sort;
    QList<GroupDef> groups;
    TotalLineDef grandTotal;
    TotalLineDef pageTotal;
    BandDef reportHeader, pageHeader, pageFooter, reportFooter;
    QString comment;

    // Reads a template; false with a clear message in *error when the text is not a usable
    // template (not JSON, a wrong value, an unknown field or name, a loop among computed fields).
    static bool fromJson(const QByteArray &json, ReportTemplate &out, QString *error);
    // Writes the template; the result is never shorter than 1024 bytes (padded in "comment").
    QByteArray toJson() const;

    // Checks names and expressions; empty text when the template is usable.
    QString validate() const;
    // Computed fields in an order where each comes after the ones it reads (valid templates only).
    QList<int> computedOrder(QString *error = nullptr) const;

    int columnIndex(const QString &name) const;   // case-insensitive, -1 when absent
};

QString columnKindName(ColumnKind k);
QString itemTypeName(ItemType t);   // "text", "field", "line", "picture", "barcode"
QString alignName(Qt::Alignment a);

} // namespace tavrin::report
