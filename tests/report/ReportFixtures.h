/*
 * Builds test inputs for the report engine: one JSON template text and two generators of DataSet
 * rows. Each generator declares its fields with addField, then appends one value list per row in
 * that same order, so a value's position picks its field. Every value follows from the row index
 * alone, so tests can recompute expected totals and cell texts themselves.
 */
#pragma once
// A grouped sales template and rows for it, shared by the report tests and benchmarks.
#include "server/DataSet.h"

#include <QByteArray>
#include <QString>

namespace tavrin::test {

// Two group levels (area, customer) with sums, a grand total, a page total, a computed field,
// a check column and page bands.
inline QByteArray groupedSalesTemplate()
{
    // The raw string delimiter JSON lets the text hold quotes unescaped. Text in [#...#] is filled
    // in per row or page: the tests read back 地区：华东 for the header 地区：[#FArea#]. The outer group
    // is the area and the inner one the customer.
    return QByteArray(R"JSON({
  "format": "tavrin-report", "version": 1, "title": "销售明细",
  "page": {"paper": "A4", "orientation": "portrait", "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
  "parameters": [{"name": "打印公司名称", "type": "text"}, {"name": "开始日期", "type": "date"}],
  "fields": [{"name": "FCHECK", "type": "integer"}, {"name": "FArea"}, {"name": "FCSName"},
             {"name": "FBillNo"}, {"name": "FDate", "type": "date"}, {"name": "FCPName"},
             {"name": "FQty", "type": "number"}, {"name": "FPrice", "type": "number"},
             {"name": "FAmount", "type": "number"}],
  "computed": [{"name": "FNet", "expression": "FAmount - FDiscount"},
               {"name": "FDiscount", "expression": "Round(FAmount * 0.1, 2)"}],
  "detail": {"rowHeight": 6, "columns": [
    {"name": "CheckBox", "caption": "选择", "field": "FCHECK", "width": 10, "kind": "check"},
    {"name": "FBillNo", "caption": "单号", "field": "FBillNo", "width": 28},
    {"name": "FDate", "caption": "日期", "field": "FDate", "width": 22, "kind": "date", "format": "yyyy-mm-dd"},
    {"name": "FCPName", "caption": "商品名称", "field": "FCPName", "width": 40},
    {"name": "FQty", "caption": "数量", "field": "FQty", "width": 18, "kind": "number", "format": "#,##0.##"},
    {"name": "FAmount", "caption": "金额", "field": "FAmount", "width": 24, "kind": "number", "format": "#,##0.00"},
    {"name": "FNet", "caption": "净额", "field": "FNet", "width": 24, "kind": "number", "format": "#,##0.00"}]},
  "groups": [
    {"name": "地区", "by": "FArea", "header": "地区：[#FArea#]", "footer": "地区小计",
     "totals": [{"column": "FQty", "expression": "Sum(FQty)"}, {"column": "FAmount", "expression": "Sum(FAmount)"}]},
    {"name": "客户", "by": "FCSName", "header": "客户：[#FCSName#]（[#Count()#]笔）", "footer": "客户小计",
     "totals": [{"column": "FQty", "expression": "Sum(FQty)"}, {"column": "FAmount", "expression": "Sum(FAmount)"}]}],
  "grandTotal": {"text": "合计", "totals": [{"column": "FQty", "expression": "Sum(FQty)"},
                                           {"column": "FAmount", "expression": "Sum(FAmount)"},
                                           {"column": "FNet", "expression": "Sum(FNet)"}]},
  "pageTotal": {"text": "本页合计", "totals": [{"column": "FAmount", "expression": "Sum(FAmount)"}]},
  "bands": {
    "reportHeader": {"height": 14, "items": [
      {"type": "text", "x": 0, "y": 0, "width": 190, "height": 8, "text": "[#打印公司名称#] 销售明细", "fontSize": 14, "bold": true, "align": "center"}]},
    "pageHeader": {"height": 6, "items": [
      {"type": "text", "x": 0, "y": 0, "width": 120, "height": 5, "text": "开始日期：[#开始日期#]"}]},
    "pageFooter": {"height": 6, "items": [
      {"type": "text", "x": 0, "y": 0, "width": 190, "height": 5, "align": "center", "text": "第 [#PageNumber()#] 页 / 共 [#PageCount()#] 页"}]},
    "reportFooter": {"height": 8, "items": [
      {"type": "text", "x": 0, "y": 0, "width": 190, "height": 6, "text": "金额合计大写：[#ChineseMoney(Sum(FAmount))#]"}]}
  }
})JSON");
}

// n rows: area i%3, customer i%7 (all 21 pairs occur), amounts in cents i*37%10000/100.
inline DataSet groupedSalesRows(int n)
{
    static const char *areas[] = {"华东", "华南", "华北"};
    DataSet ds;
    // No row gives this field a value, because each row's first entry is a null QVariant.
    ds.addField(QStringLiteral("fcheck"), FieldType::Integer);
    ds.addField(QStringLiteral("FArea"));
    ds.addField(QStringLiteral("fcsname"));
    ds.addField(QStringLiteral("FBILLNO"));
    ds.addField(QStringLiteral("FDate"));
    ds.addField(QStringLiteral("FCPName"));
    ds.addField(QStringLiteral("FQty"), FieldType::Float);
    ds.addField(QStringLiteral("FAmount"), FieldType::Float);
    // FItemID is not in the template's field list, so each row carries one field the template
    // never prints.
    ds.addField(QStringLiteral("FItemID"), FieldType::Integer);
    // Example, i = 10: area 华南, customer 客户3, bill XS000010, date 2024-11-11, product 商品10,
    // quantity 1, amount 370 / 100 = 3.70, item 11. Months stay in 1..12 and days in 1..28, so
    // each date is valid. i * 37 stays within int while n is below about 58 million.
    for (int i = 0; i < n; ++i) {
        // Because 3 and 7 are coprime, every 21 consecutive rows hold each area-customer pair
        // exactly once.
        ds.appendRow({QVariant(), QString::fromUtf8(areas[i % 3]), QStringLiteral("客户%1").arg(i % 7),
                      QStringLiteral("XS%1").arg(i, 6, 10, QLatin1Char('0')),
                      QStringLiteral("2024-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                      QStringLiteral("商品%1").arg(i % 13), double(1 + i % 5), double((i * 37) % 10000) / 100.0,
                      i + 1});
    }
    return ds;
}

// n lines of one delivery note, with the fields of the shipped delivery-note template: product
// names of 36 characters, sizes of 20 and remarks of 30 to 60 characters, so that cells wrap.
inline DataSet deliveryNoteRows(int n)
{
    static const char *words[] = {"优质", "进口", "特级", "有机", "手工", "精选", "加厚", "环保", "不锈钢", "铝合金",
                                  "家用", "商用", "大号", "便携式", "多功能", "全自动", "节能", "防水", "耐磨", "高强度"};
    static const char *things[] = {"保温杯", "电饭煲", "洗衣液", "收纳箱", "晾衣架", "垃圾桶", "拖把", "菜刀", "砧板", "水壶"};
    // Joins pieces until the text reaches length, taking every third piece from things and the
    // others from words, then cuts to exactly length characters. Each piece is non-empty, so the
    // loop ends. Each character here is one UTF-16 unit, so size() counts characters. Example:
    // phrase(0, 36) begins 优质进口洗衣液.
    auto phrase = [](int seed, int length) {
        QString s;
        for (int k = 0; s.size() < length; ++k)
            s += QString::fromUtf8(k % 3 == 2 ? things[(seed + k) % 10] : words[(seed * 7 + k) % 20]);
        return s.left(length);
    };
    DataSet ds;
    // There are fifteen text fields, then seven float fields below, and the value list in
    // appendRow follows this order.
    for (const char *f : {"FBillNo", "FDate", "FCSName", "fcslinker", "fcsphone", "fcsaddress", "FZHIDAN", "fjingshou",
                          "FAuditor", "fmemo", "fcpbianma", "FCPName", "FCPXHGG", "funit", "fdescription"})
        ds.addField(QString::fromUtf8(f));
    for (const char *f : {"FEntryID", "fqty", "fprice", "famount", "FZHEKOUAMOUNT", "FTITLEZHEKOULV", "FTITLEZHEHOUAMOUNT"})
        ds.addField(QString::fromUtf8(f), FieldType::Float);
    for (int i = 0; i < n; ++i) {
        // Quantity runs 1..17 and price 3.5..902.5. For i = 2 that gives famount = 3 × 29.5 =
        // 88.5.
        const double qty = 1 + i % 17, price = 3.5 + (i * 13) % 900;
        // The bill's header values are the same on every line, so any page can be checked for the
        // bill number and customer. Remarks run 30 to 60 characters by i % 31. FZHEKOUAMOUNT gets
        // 0.0, FTITLEZHEKOULV 100.0 and FTITLEZHEHOUAMOUNT a null value.
        ds.appendRow({QStringLiteral("XS-20240501-0007"), QStringLiteral("2024-05-01"), QStringLiteral("东方红星商贸有限责任公司"),
                      QStringLiteral("王经理"), QStringLiteral("0571-88886666"),
                      QStringLiteral("浙江省杭州市西湖区文三路一百八十八号华星科技大厦十二楼一二零八室"), QStringLiteral("张三"),
                      QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("请于三日内送达，送货前电话联系"),
                      QStringLiteral("CP%1").arg(100000 + i), phrase(i, 36), phrase(i + 5, 20), QStringLiteral("箱"),
                      phrase(i + 11, 30 + i % 31), double(i + 1), qty, price, qty * price, 0.0, 100.0, QVariant()});
    }
    return ds;
}

} // namespace tavrin::test
