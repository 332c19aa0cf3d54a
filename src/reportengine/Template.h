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
//        "symbology": "code128", "visible": true,
//        "canGrow": true}]},                                   // wrap and let the row grow; default:
//                                                              // on for text columns, off for others
//   "sort": [{"field": "FDate", "descending": false}],
//   "groups": [{"name": "客户", "by": "FCSName", "header": "客户：[#FCSName#]", "footer": "小计",
//               "totals": [{"column": "FAmount", "expression": "Sum(FAmount)", "format": "#,##0.00"}],
//               "newPage": false, "headerBand": {...}, "footerBand": {...}}],
//   "grandTotal": {"text": "合计", "totals": [...]},          // absent or no totals: no total line
//   "pageTotal": {"text": "本页合计", "totals": [...]},        // printed pages only
//   "carryForward": {"brought": "承上页", "carried": "过次页", "totals": [...]},
//        // printed pages only: at the foot of every page but the last, "carried" with the totals
//        // over all rows up to there; at the top of the next page, "brought" with the same figures
//   "bands": {"reportHeader": BAND, "pageHeader": BAND, "pageFooter": BAND, "reportFooter": BAND},
//   "comment": "..."
// }
// BAND: {"height": 20, "items": [ITEM...], "printOnFirstPage": true}   // false: a page header or
//        footer for pages 2..n only (a continued bill's header)
// ITEM: {"type": "text"|"field"|"line"|"picture"|"barcode", "x":0, "y":0, "width":60, "height":6,
//        "text": "单号：[#FBillNo#]" (text, barcode), "field": "FBillNo" (field, picture, barcode),
//        "format": "", "fontSize": 9, "bold": false, "align": "left"|"center"|"right",
//        "x2": 0, "y2": 0, "lineWidth": 0.3 (line), "data": "<base64 image>" (picture),
//        "symbology": "code128"|"ean13"|"qrcode"|"code39" (barcode),
//        "canGrow": false (text, field: the text wraps and the item grows downwards; items below it
//                          in the band move down and the band grows with it)}
// Texts may hold [#expression#] places (see Expression.h). Totals' expressions are evaluated over
// the rows of their group, page or report.
// Text that does not fit its cell or item wraps at word and character boundaries (Chinese text
// between any two characters); a box that cannot grow shrinks the text, and elides it ("…") only
// when even that does not fit.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSizeF>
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
    bool canGrow = true;                     // text wraps and the detail row grows to hold it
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
    bool canGrow = false;                    // text, field: wraps and grows downwards
};

struct BandDef {
    double height = 0;
    QList<ItemDef> items;
    bool firstPage = true;                   // page header / footer: printed on the first page too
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

struct CarryDef {
    QString brought = QStringLiteral("承上页");
    QString carried = QStringLiteral("过次页");
    QList<TotalDef> totals;
    bool isEnabled() const { return !totals.isEmpty(); }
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

// Group levels a template may declare; a report needs a few (customer, month, document).
constexpr int kMaxGroupLevels = 16;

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
    CarryDef carryForward;
    BandDef reportHeader, pageHeader, pageFooter, reportFooter;
    QString comment;

    // Reads a template; false with a clear message in *error when the text is not a usable
    // template (not JSON, a wrong value, an unknown field or name, a loop among computed fields).
    // *warnings (optional) gets what loads but needs the designer's attention: keys that are no
    // template setting (a misspelling is ignored otherwise) and the layoutProblems().
    static bool fromJson(const QByteArray &json, ReportTemplate &out, QString *error,
                         QStringList *warnings = nullptr);
    // Writes the template; the result is never shorter than 1024 bytes (padded in "comment").
    QByteArray toJson() const;

    // Checks names and expressions; empty text when the template is usable.
    QString validate() const;
    // Each place that reads a name that is none of dataFields (the columns of the rows the template
    // prints), a declared or computed field, a parameter or "ReportTitle": "<where>引用了未知字段“<name>”",
    // once per place and name, in template order. Such a template loads and prints the error in
    // that place; empty when dataFields is empty (nothing to check against).
    QStringList unknownFields(const QStringList &dataFields) const;
    // Parts that do not fit the paper: the detail columns or a band item wider than the printable
    // width (paper less margins). Printing still works; the designer shows these as errors.
    QStringList layoutProblems() const;
    // The paper as laid out (landscape swaps the sides) and its printable width.
    QSizeF paperSize() const;
    double printableWidth() const;
    // Computed fields in an order where each comes after the ones it reads (valid templates only).
    QList<int> computedOrder(QString *error = nullptr) const;

    int columnIndex(const QString &name) const;   // case-insensitive, -1 when absent
};

QString columnKindName(ColumnKind k);
QString itemTypeName(ItemType t);   // "text", "field", "line", "picture", "barcode"
QString alignName(Qt::Alignment a);

} // namespace tavrin::report
