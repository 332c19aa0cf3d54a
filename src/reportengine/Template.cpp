/*
 * Reads a report template from JSON into a ReportTemplate, checks it, and writes it back as JSON.
 * fromJson drives a Reader that turns each JSON section into the template's definitions. The
 * Reader uses defaults for missing keys, warns on unknown keys and remembers only the first
 * wrong-typed value, while structural errors such as a nameless field stop reading at once. After
 * reading, validate checks names, expressions, duplicates and computed-field loops, and
 * layoutProblems adds width warnings; the caller gets the template only when all of this passes.
 * toJson, with totalsJson and bandJson, writes the same keys and leaves out values equal to the
 * reader's defaults, so omitted values come back as those defaults when read again.
 */
#include "reportengine/Template.h"

#include "reportengine/Expression.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>
#include <functional>

namespace tavrin::report {

// Maps an item type to the word that fromJson's item reader accepts for it; a value outside the
// enum falls through to "text".
QString itemTypeName(ItemType t)
{
    switch (t) {
    case ItemType::Text: return QStringLiteral("text");
    case ItemType::Field: return QStringLiteral("field");
    case ItemType::Line: return QStringLiteral("line");
    case ItemType::Picture: return QStringLiteral("picture");
    case ItemType::Barcode: return QStringLiteral("barcode");
    }
    return QStringLiteral("text");
}

namespace {

// Collects reading problems while fromJson walks the JSON. error keeps only the first type
// mismatch, so reading goes on and later reads see defaults. warnings gathers every unknown key.
struct Reader {
    QString error;
    QStringList warnings;

    // Keys that are no setting of this object are reported (a misspelt key would be ignored).
    void known(const QJsonObject &o, std::initializer_list<const char *> keys, const QString &where)
    {
        // Each key of o is compared with every allowed name; a key found nowhere adds one warning
        // naming its place, and nothing else changes.
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            bool found = false;
            for (const char *k : keys)
                if (it.key() == QLatin1String(k)) {
                    found = true;
                    break;
                }
            if (!found)
                warnings << QStringLiteral("%1的“%2”不是模板的设置，已忽略").arg(where, it.key());
        }
    }

    // Always returns false. A second failure never overwrites the first message, so the user sees
    // the earliest problem.
    bool fail(const QString &what)
    {
        if (error.isEmpty())
            error = what;
        return false;
    }
    // Missing and null give def. A number is accepted and turned into text with up to 15
    // significant digits (12 gives "12", 0.5 gives "0.5"). A bool, array or object records an
    // error and yields def.
    QString str(const QJsonObject &o, const char *key, const QString &def, const QString &where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return def;
        if (v.isString())
            return v.toString();
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', 15);
        fail(QStringLiteral("%1的“%2”应为文本").arg(where, QLatin1String(key)));
        return def;
    }
    // Missing and null give def. A numeric string such as "12.5" is accepted as 12.5; any other
    // value, including "abc", records an error and yields def.
    double num(const QJsonObject &o, const char *key, double def, const QString &where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return def;
        if (v.isDouble())
            return v.toDouble();
        if (v.isString()) {
            bool ok = false;
            const double d = v.toString().toDouble(&ok);
            if (ok)
                return d;
        }
        fail(QStringLiteral("%1的“%2”应为数字").arg(where, QLatin1String(key)));
        return def;
    }
    // Never records an error. A bool is used as it is, and a number counts as true when nonzero (2
    // gives true, 0 gives false). Anything else, the string "true" included, yields def.
    bool boolean(const QJsonObject &o, const char *key, bool def)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isBool())
            return v.toBool();
        if (v.isDouble())
            return v.toDouble() != 0;
        return def;
    }
    // A missing or null key yields an empty array, so an absent section simply adds nothing; a
    // non-array records an error.
    QJsonArray arr(const QJsonObject &o, const char *key, const QString &where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isArray()) {
            fail(QStringLiteral("%1的“%2”应为数组").arg(where, QLatin1String(key)));
            return {};
        }
        return v.toArray();
    }
    // Missing or null yields an empty object, so every later read from it falls back to its
    // default. A non-object records an error and also yields an empty object.
    QJsonObject obj(const QJsonValue &v, const QString &where)
    {
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isObject()) {
            fail(QStringLiteral("%1应为对象").arg(where));
            return {};
        }
        return v.toObject();
    }
    // Matching is trimmed and case-insensitive, with "centre" as a second spelling; an empty or
    // unknown word gives def. Only a horizontal flag is ever returned.
    Qt::Alignment align(const QString &s, Qt::Alignment def)
    {
        const QString l = s.trimmed().toLower();
        if (l == QLatin1String("center") || l == QLatin1String("centre"))
            return Qt::AlignHCenter;
        if (l == QLatin1String("right"))
            return Qt::AlignRight;
        if (l == QLatin1String("left"))
            return Qt::AlignLeft;
        return def;
    }
    // Reads the "totals" array of a group, grand total, page total or carry-forward section. Each
    // entry keeps column, expression and format as text; validate checks later that they exist and
    // parse.
    QList<TotalDef> totals(const QJsonObject &o, const QString &where)
    {
        QList<TotalDef> out;
        const QJsonArray a = arr(o, "totals", where);
        for (int i = 0; i < a.size(); ++i) {
            // Places are numbered from 1, so the third entry is reported as entry 3 of where.
            const QString w = QStringLiteral("%1的第%2个合计").arg(where).arg(i + 1);
            const QJsonObject t = obj(a.at(i), w);
            known(t, {"column", "expression", "format"}, w);
            TotalDef d;
            d.column = str(t, "column", QString(), w);
            d.expression = str(t, "expression", QString(), w);
            d.format = str(t, "format", QString(), w);
            out << d;
        }
        return out;
    }
    // Builds one band item. Every setting is read whatever the type, so a line still gets width
    // and height and a text item still gets x2 and y2.
    ItemDef item(const QJsonObject &o, const QString &where)
    {
        ItemDef it;
        // An unknown type is recorded through fail rather than returned at once. The rest of the
        // item is still read, and the item keeps the type ItemDef starts with.
        const QString type = str(o, "type", QStringLiteral("text"), where).toLower();
        if (type == QLatin1String("text"))
            it.type = ItemType::Text;
        else if (type == QLatin1String("field"))
            it.type = ItemType::Field;
        else if (type == QLatin1String("line"))
            it.type = ItemType::Line;
        else if (type == QLatin1String("picture"))
            it.type = ItemType::Picture;
        else if (type == QLatin1String("barcode"))
            it.type = ItemType::Barcode;
        else
            fail(QStringLiteral("%1的类型“%2”未知").arg(where, type));
        it.x = num(o, "x", 0, where);
        it.y = num(o, "y", 0, where);
        it.width = num(o, "width", 40, where);
        it.height = num(o, "height", 6, where);
        it.text = str(o, "text", QString(), where);
        it.field = str(o, "field", QString(), where);
        it.format = str(o, "format", QString(), where);
        it.fontSize = num(o, "fontSize", 0, where);
        it.bold = boolean(o, "bold", false);
        it.align = align(str(o, "align", QString(), where), Qt::AlignLeft);
        // The end point defaults from the position already read: x 10, width 40 and no x2 or y2
        // give a horizontal line from x 10 to 50 at y. These reads must therefore come after x, y
        // and width.
        it.x2 = num(o, "x2", it.x + it.width, where);
        it.y2 = num(o, "y2", it.y, where);
        it.lineWidth = num(o, "lineWidth", 0.3, where);
        it.data = QByteArray::fromBase64(str(o, "data", QString(), where).toLatin1());
        it.symbology = str(o, "symbology", QStringLiteral("code128"), where);
        it.canGrow = boolean(o, "canGrow", false);
        // Unknown keys are checked after the reads; the order does not change the result, since
        // known only adds warnings.
        known(o, {"type", "x", "y", "width", "height", "text", "field", "format", "fontSize", "bold", "align", "x2",
                  "y2", "lineWidth", "data", "symbology", "canGrow"},
              where);
        return it;
    }
    // A missing band value gives an empty object, hence height 0 and no items; printOnFirstPage
    // defaults to true.
    BandDef band(const QJsonValue &v, const QString &where)
    {
        BandDef b;
        const QJsonObject o = obj(v, where);
        known(o, {"height", "items", "printOnFirstPage"}, where);
        b.height = num(o, "height", 0, where);
        b.firstPage = boolean(o, "printOnFirstPage", true);
        const QJsonArray items = arr(o, "items", where);
        for (int i = 0; i < items.size(); ++i) {
            const QString w = QStringLiteral("%1的第%2项").arg(where).arg(i + 1);
            b.items << item(obj(items.at(i), w), w);
        }
        // A band without a positive height takes the lowest point of its items. An item at y 2
        // with height 6 reaches 8 and a line ending at y2 10 reaches 10, so the band is 10 high. A
        // band with no items keeps its given height.
        if (b.height <= 0)
            for (const ItemDef &it : b.items)
                b.height = qMax(b.height, qMax(it.y + it.height, it.y2));
        return b;
    }
};

// Writes the alignment with the same words that the reader's align accepts.
QJsonValue alignJson(Qt::Alignment a) { return alignName(a); }

// The "text" key is written only when there is text, while "totals" is always written, as an empty
// array when the list is empty. fromJson reads both with empty defaults.
QJsonObject totalsJson(const QList<TotalDef> &totals, const QString &text)
{
    QJsonObject o;
    if (!text.isEmpty())
        o.insert(QStringLiteral("text"), text);
    QJsonArray a;
    // Each total writes column and expression, and format only when it is set, matching the
    // reader's empty default.
    for (const TotalDef &t : totals) {
        QJsonObject x;
        x.insert(QStringLiteral("column"), t.column);
        x.insert(QStringLiteral("expression"), t.expression);
        if (!t.format.isEmpty())
            x.insert(QStringLiteral("format"), t.format);
        a.append(x);
    }
    o.insert(QStringLiteral("totals"), a);
    return o;
}

// Writes the keys that Reader::band and Reader::item read, leaving out those equal to the reader's
// defaults: left alignment, no bold, no growth, zero font size.
QJsonObject bandJson(const BandDef &b)
{
    QJsonObject o;
    o.insert(QStringLiteral("height"), b.height);
    QJsonArray items;
    for (const ItemDef &it : b.items) {
        QJsonObject x;
        x.insert(QStringLiteral("type"), itemTypeName(it.type));
        x.insert(QStringLiteral("x"), it.x);
        x.insert(QStringLiteral("y"), it.y);
        // Lines write their end point and stroke width instead of width and height, so reading one
        // back gives width 40 and height 6. For other items, reading back derives x2 and y2 again
        // from x, width and y.
        if (it.type == ItemType::Line) {
            x.insert(QStringLiteral("x2"), it.x2);
            x.insert(QStringLiteral("y2"), it.y2);
            x.insert(QStringLiteral("lineWidth"), it.lineWidth);
        } else {
            x.insert(QStringLiteral("width"), it.width);
            x.insert(QStringLiteral("height"), it.height);
        }
        if (!it.text.isEmpty())
            x.insert(QStringLiteral("text"), it.text);
        if (!it.field.isEmpty())
            x.insert(QStringLiteral("field"), it.field);
        if (!it.format.isEmpty())
            x.insert(QStringLiteral("format"), it.format);
        if (it.fontSize > 0)
            x.insert(QStringLiteral("fontSize"), it.fontSize);
        if (it.bold)
            x.insert(QStringLiteral("bold"), true);
        // Any alignment other than exactly left is written; alignName turns combined flags into
        // one word, preferring center over right.
        if (it.align != Qt::AlignLeft)
            x.insert(QStringLiteral("align"), alignJson(it.align));
        if (!it.data.isEmpty())
            x.insert(QStringLiteral("data"), QString::fromLatin1(it.data.toBase64()));
        // Symbology is written for every barcode, even when it equals the reader's default
        // code128.
        if (it.type == ItemType::Barcode)
            x.insert(QStringLiteral("symbology"), it.symbology);
        if (it.canGrow)
            x.insert(QStringLiteral("canGrow"), true);
        items.append(x);
    }
    o.insert(QStringLiteral("items"), items);
    // Only false is written, because true is the reader's default.
    if (!b.firstPage)
        o.insert(QStringLiteral("printOnFirstPage"), false);
    return o;
}

} // namespace

// Maps a column kind to the word that the column reader in fromJson accepts; unlisted values give
// "text".
QString columnKindName(ColumnKind k)
{
    switch (k) {
    case ColumnKind::Text: return QStringLiteral("text");
    case ColumnKind::Number: return QStringLiteral("number");
    case ColumnKind::Date: return QStringLiteral("date");
    case ColumnKind::Picture: return QStringLiteral("picture");
    case ColumnKind::Barcode: return QStringLiteral("barcode");
    case ColumnKind::Check: return QStringLiteral("check");
    }
    return QStringLiteral("text");
}

// Center is tested before right, so a value with both flags is written as center. Anything without
// either flag, vertical flags included, becomes left.
QString alignName(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    return QStringLiteral("left");
}

// Linear, case-insensitive lookup by column name; the first match wins and -1 means there is no
// such column.
int ReportTemplate::columnIndex(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Fills out only on full success. A syntax error, a non-object top level, a foreign format word,
// any Reader error or a failed validate leaves out untouched and sets *error when given. Warnings
// are written only on success and join unknown keys with layoutProblems. error and warnings may be
// null.
bool ReportTemplate::fromJson(const QByteArray &json, ReportTemplate &out, QString *error, QStringList *warnings)
{
    auto setError = [&](const QString &e) {
        if (error)
            *error = e;
        return false;
    };
    // A syntax error reports the byte offset where parsing stopped, together with Qt's own
    // description.
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError)
        return setError(QStringLiteral("模板文件不是有效的报表模板（JSON 第 %1 字节处：%2）")
                            .arg(pe.offset)
                            .arg(pe.errorString()));
    if (!doc.isObject())
        return setError(QStringLiteral("模板文件不是有效的报表模板（顶层不是对象）"));
    const QJsonObject root = doc.object();
    // A missing or empty format is accepted, so templates written without it still load; only a
    // different non-empty word is refused.
    const QString format = root.value(QStringLiteral("format")).toString();
    if (!format.isEmpty() && format != QLatin1String("tavrin-report"))
        return setError(QStringLiteral("模板文件格式“%1”无法识别").arg(format));

    // Everything is read into the local template t and copied to out at the end, which keeps out
    // unchanged on every failure path.
    Reader r;
    ReportTemplate t;
    const QString top = QStringLiteral("模板");
    // version and padding are allowed top-level keys although nothing here reads them; padding is
    // what toJson adds to short files.
    r.known(root, {"format", "version", "title", "page", "parameters", "fields", "computed", "detail", "sort", "groups",
                   "grandTotal", "pageTotal", "carryForward", "bands", "comment", "padding"},
            top);
    t.title = r.str(root, "title", QString(), top);
    t.comment = r.str(root, "comment", QString(), top);

    const QJsonObject page = r.obj(root.value(QStringLiteral("page")), QStringLiteral("页面设置"));
    const QString pw = QStringLiteral("页面设置");
    r.known(page, {"paper", "orientation", "width", "height", "margins", "printer", "fontFamily", "fontSize"}, pw);
    t.page.paper = r.str(page, "paper", QStringLiteral("A4"), pw);
    t.page.landscape = r.str(page, "orientation", QStringLiteral("portrait"), pw).toLower() == QLatin1String("landscape");
    // Paper defaults in millimetres: A5 148×210, Letter 215.9×279.4, anything else A4's 210×297.
    // Width and height given in the JSON override these, in which case the paper name only picks
    // defaults.
    double defW = 210, defH = 297;
    if (t.page.paper.compare(QLatin1String("A5"), Qt::CaseInsensitive) == 0) {
        defW = 148;
        defH = 210;
    } else if (t.page.paper.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0) {
        defW = 215.9;
        defH = 279.4;
    }
    t.page.width = r.num(page, "width", defW, pw);
    t.page.height = r.num(page, "height", defH, pw);
    // A missing margins object gives 10 mm on every side.
    const QJsonObject m = r.obj(page.value(QStringLiteral("margins")), QStringLiteral("页边距"));
    r.known(m, {"left", "top", "right", "bottom"}, QStringLiteral("页边距"));
    t.page.marginLeft = r.num(m, "left", 10, pw);
    t.page.marginTop = r.num(m, "top", 10, pw);
    t.page.marginRight = r.num(m, "right", 10, pw);
    t.page.marginBottom = r.num(m, "bottom", 10, pw);
    t.page.printer = r.str(page, "printer", QString(), pw);
    t.page.fontFamily = r.str(page, "fontFamily", QStringLiteral("WenQuanYi Micro Hei"), pw);
    t.page.fontSize = r.num(page, "fontSize", 9, pw);
    // Each side must be above 20 mm and at most 5000 mm, so 10×297 is refused. Unlike type errors,
    // this stops reading at once, before the parameters are read.
    if (t.page.width <= 20 || t.page.height <= 20 || t.page.width > 5000 || t.page.height > 5000)
        return setError(QStringLiteral("页面尺寸 %1×%2 毫米无效").arg(t.page.width).arg(t.page.height));

    const QJsonArray params = r.arr(root, "parameters", top);
    for (int i = 0; i < params.size(); ++i) {
        const QString w = QStringLiteral("第%1个参数").arg(i + 1);
        const QJsonObject p = r.obj(params.at(i), w);
        r.known(p, {"name", "type", "value"}, w);
        ParameterDef d;
        d.name = r.str(p, "name", QString(), w).trimmed();
        d.type = r.str(p, "type", QStringLiteral("text"), w).toLower();
        d.value = r.str(p, "value", QString(), w);
        // Names are trimmed first, so a name of only spaces counts as missing and stops reading at
        // once.
        if (d.name.isEmpty())
            return setError(QStringLiteral("%1没有名称").arg(w));
        t.parameters << d;
    }
    const QJsonArray fields = r.arr(root, "fields", top);
    for (int i = 0; i < fields.size(); ++i) {
        const QString w = QStringLiteral("第%1个字段").arg(i + 1);
        FieldDef d;
        // A field may be a bare name string or an object. A bare name keeps FieldDef's own default
        // type, while an object without type gets "text".
        if (fields.at(i).isString()) {
            d.name = fields.at(i).toString().trimmed();
        } else {
            const QJsonObject f = r.obj(fields.at(i), w);
            r.known(f, {"name", "type"}, w);
            d.name = r.str(f, "name", QString(), w).trimmed();
            d.type = r.str(f, "type", QStringLiteral("text"), w).toLower();
        }
        if (d.name.isEmpty())
            return setError(QStringLiteral("%1没有名称").arg(w));
        t.fields << d;
    }
    const QJsonArray computed = r.arr(root, "computed", top);
    for (int i = 0; i < computed.size(); ++i) {
        const QString w = QStringLiteral("第%1个计算字段").arg(i + 1);
        const QJsonObject c = r.obj(computed.at(i), w);
        r.known(c, {"name", "expression"}, w);
        ComputedDef d;
        d.name = r.str(c, "name", QString(), w).trimmed();
        d.expression = r.str(c, "expression", QString(), w);
        if (d.name.isEmpty())
            return setError(QStringLiteral("%1没有名称").arg(w));
        t.computed << d;
    }

    const QJsonObject detail = r.obj(root.value(QStringLiteral("detail")), QStringLiteral("明细网格"));
    const QString dw = QStringLiteral("明细网格");
    r.known(detail, {"enabled", "rowHeight", "headerHeight", "fontSize", "columns"}, dw);
    // The grid is enabled only when the template has a detail key. An empty detail object still
    // enables it, since enabled defaults to true.
    t.detailEnabled = root.contains(QStringLiteral("detail")) && r.boolean(detail, "enabled", true);
    t.rowHeight = r.num(detail, "rowHeight", 6, dw);
    t.headerHeight = r.num(detail, "headerHeight", 7, dw);
    t.detailFontSize = r.num(detail, "fontSize", 0, dw);
    // Row height must be positive; a header height of 0 is accepted.
    if (t.rowHeight <= 0 || t.headerHeight < 0)
        return setError(QStringLiteral("明细网格的行高无效"));
    const QJsonArray cols = r.arr(detail, "columns", dw);
    for (int i = 0; i < cols.size(); ++i) {
        const QString w = QStringLiteral("第%1列").arg(i + 1);
        const QJsonObject c = r.obj(cols.at(i), w);
        r.known(c, {"name", "caption", "field", "width", "align", "format", "kind", "symbology", "visible", "canGrow"}, w);
        ColumnDef d;
        // Defaults chain: name falls back to the field, and caption falls back to the name. A
        // column given only the field amount therefore gets name and caption amount.
        d.field = r.str(c, "field", QString(), w).trimmed();
        d.name = r.str(c, "name", d.field, w).trimmed();
        d.caption = r.str(c, "caption", d.name, w);
        d.width = r.num(c, "width", 25, w);
        d.format = r.str(c, "format", QString(), w);
        // An unknown kind stops reading at once, unlike an unknown item type, which only records
        // an error and carries on.
        const QString kind = r.str(c, "kind", QStringLiteral("text"), w).toLower();
        if (kind == QLatin1String("text"))
            d.kind = ColumnKind::Text;
        else if (kind == QLatin1String("number"))
            d.kind = ColumnKind::Number;
        else if (kind == QLatin1String("date"))
            d.kind = ColumnKind::Date;
        else if (kind == QLatin1String("picture"))
            d.kind = ColumnKind::Picture;
        else if (kind == QLatin1String("barcode"))
            d.kind = ColumnKind::Barcode;
        else if (kind == QLatin1String("check"))
            d.kind = ColumnKind::Check;
        else
            return setError(QStringLiteral("%1的类型“%2”未知").arg(w, kind));
        // Default alignment follows the kind: numbers right, checks centered, every other kind
        // left.
        d.align = r.align(r.str(c, "align", QString(), w),
                          d.kind == ColumnKind::Number ? Qt::AlignRight
                          : d.kind == ColumnKind::Check ? Qt::AlignHCenter : Qt::AlignLeft);
        d.symbology = r.str(c, "symbology", QStringLiteral("code128"), w);
        d.visible = r.boolean(c, "visible", true);
        // Only text columns may grow by default; toJson writes canGrow only when it differs from
        // this default.
        d.canGrow = r.boolean(c, "canGrow", d.kind == ColumnKind::Text);
        if (d.name.isEmpty())
            return setError(QStringLiteral("%1没有名称").arg(w));
        if (d.width <= 0)
            return setError(QStringLiteral("列“%1”的宽度无效").arg(d.name));
        t.columns << d;
    }

    const QJsonArray sort = r.arr(root, "sort", top);
    for (int i = 0; i < sort.size(); ++i) {
        const QString w = QStringLiteral("第%1个排序").arg(i + 1);
        SortDef s;
        // A sort entry is a bare field name or an object. An empty field is not refused here but
        // by validate.
        if (sort.at(i).isString()) {
            s.field = sort.at(i).toString().trimmed();
        } else {
            const QJsonObject o = r.obj(sort.at(i), w);
            r.known(o, {"field", "descending"}, w);
            s.field = r.str(o, "field", QString(), w).trimmed();
            s.descending = r.boolean(o, "descending", false);
        }
        t.sort << s;
    }
    const QJsonArray groups = r.arr(root, "groups", top);
    for (int i = 0; i < groups.size(); ++i) {
        const QString w = QStringLiteral("第%1个分组").arg(i + 1);
        const QJsonObject o = r.obj(groups.at(i), w);
        r.known(o, {"name", "by", "header", "footer", "totals", "newPage", "headerBand", "footerBand"}, w);
        GroupDef g;
        g.by = r.str(o, "by", QString(), w).trimmed();
        // A group without a name takes its grouping field as its name.
        g.name = r.str(o, "name", g.by, w);
        g.header = r.str(o, "header", QString(), w);
        g.footer = r.str(o, "footer", QString(), w);
        g.totals = r.totals(o, w);
        g.newPage = r.boolean(o, "newPage", false);
        // Band place names extend the group's place, so an error inside a band says which group's
        // header or footer holds it.
        g.headerBand = r.band(o.value(QStringLiteral("headerBand")), w + QStringLiteral("的头"));
        g.footerBand = r.band(o.value(QStringLiteral("footerBand")), w + QStringLiteral("的尾"));
        t.groups << g;
    }
    const QJsonObject gt = r.obj(root.value(QStringLiteral("grandTotal")), QStringLiteral("总计"));
    r.known(gt, {"text", "totals"}, QStringLiteral("总计"));
    t.grandTotal.text = r.str(gt, "text", QString(), QStringLiteral("总计"));
    t.grandTotal.totals = r.totals(gt, QStringLiteral("总计"));
    const QJsonObject pt = r.obj(root.value(QStringLiteral("pageTotal")), QStringLiteral("页合计"));
    r.known(pt, {"text", "totals"}, QStringLiteral("页合计"));
    t.pageTotal.text = r.str(pt, "text", QString(), QStringLiteral("页合计"));
    t.pageTotal.totals = r.totals(pt, QStringLiteral("页合计"));
    const QString cw = QStringLiteral("承上页/过次页");
    const QJsonObject cf = r.obj(root.value(QStringLiteral("carryForward")), cw);
    r.known(cf, {"brought", "carried", "totals"}, cw);
    // The texts default to the values CarryForward starts with, so a template without carryForward
    // keeps them; totals default to an empty list.
    t.carryForward.brought = r.str(cf, "brought", t.carryForward.brought, cw);
    t.carryForward.carried = r.str(cf, "carried", t.carryForward.carried, cw);
    t.carryForward.totals = r.totals(cf, cw);

    const QJsonObject bands = r.obj(root.value(QStringLiteral("bands")), QStringLiteral("报表区"));
    r.known(bands, {"reportHeader", "pageHeader", "pageFooter", "reportFooter"}, QStringLiteral("报表区"));
    t.reportHeader = r.band(bands.value(QStringLiteral("reportHeader")), QStringLiteral("报表头"));
    t.pageHeader = r.band(bands.value(QStringLiteral("pageHeader")), QStringLiteral("页眉"));
    t.pageFooter = r.band(bands.value(QStringLiteral("pageFooter")), QStringLiteral("页脚"));
    t.reportFooter = r.band(bands.value(QStringLiteral("reportFooter")), QStringLiteral("报表尾"));

    // Reader errors are checked only after all sections are read, and the first one recorded is
    // reported.
    if (!r.error.isEmpty())
        return setError(r.error);
    // validate runs on the fully read template, so cross-references between sections, such as
    // totals naming columns, can be checked.
    const QString problem = t.validate();
    if (!problem.isEmpty())
        return setError(problem);
    if (warnings)
        *warnings = r.warnings + t.layoutProblems();
    out = t;
    return true;
}

// Landscape swaps width and height only when the page is taller than it is wide. A4 210×297
// becomes 297×210, while a page already given as 297×210 stays as it is.
QSizeF ReportTemplate::paperSize() const
{
    double w = page.width, h = page.height;
    if (page.landscape && w < h)
        std::swap(w, h);
    return QSizeF(w, h);
}

// Width between the margins of the oriented page; landscape A4 with 10 mm margins gives 297 − 10 −
// 10 = 277 mm.
double ReportTemplate::printableWidth() const { return paperSize().width() - page.marginLeft - page.marginRight; }

// Returns warnings rather than errors; fromJson attaches them to a successful load, so a layout
// that is too wide still loads.
QStringList ReportTemplate::layoutProblems() const
{
    QStringList out;
    const double printable = printableWidth();
    // Formats millimetres to one decimal and drops a trailing .0, so 12.04 shows as 12 and 12.46
    // as 12.5.
    auto mm = [](double v) { return QString::number(v, 'f', 1).remove(QRegularExpression(QStringLiteral("\\.0$"))); };
    if (detailEnabled) {
        double width = 0;
        for (const ColumnDef &c : columns)
            if (c.visible)
                width += c.width;
        // 0.05 mm of slack absorbs rounding of column widths, and hidden columns do not count.
        // Visible columns of 100, 100 and 80 mm exceed a 277 mm width by 3 mm.
        if (width > printable + 0.05)
            out << QStringLiteral("明细列总宽 %1 毫米，超出纸张的可打印宽度 %2 毫米（%3 毫米）：请调窄列宽或页边距")
                       .arg(mm(width), mm(printable), mm(width - printable));
    }
    // A line's horizontal span runs between x and x2 in either order; other items span x to
    // x+width. An item is reported when it starts left of the margin or ends past the printable
    // width, both with the same 0.05 mm slack.
    auto checkBand = [&](const BandDef &b, const QString &where) {
        for (int i = 0; i < b.items.size(); ++i) {
            const ItemDef &it = b.items[i];
            const double right = it.type == ItemType::Line ? qMax(it.x, it.x2) : it.x + it.width;
            const double left = it.type == ItemType::Line ? qMin(it.x, it.x2) : it.x;
            if (right > printable + 0.05 || left < -0.05)
                out << QStringLiteral("%1的第%2项（%3 至 %4 毫米）超出纸张的可打印宽度 %5 毫米")
                           .arg(where)
                           .arg(i + 1)
                           .arg(mm(left), mm(right), mm(printable));
        }
    };
    checkBand(reportHeader, QStringLiteral("报表头"));
    checkBand(pageHeader, QStringLiteral("页眉"));
    checkBand(pageFooter, QStringLiteral("页脚"));
    checkBand(reportFooter, QStringLiteral("报表尾"));
    // Group bands are checked after the report and page bands, so their messages follow in that
    // order.
    for (const GroupDef &g : groups) {
        checkBand(g.headerBand, QStringLiteral("分组“%1”的头").arg(g.name));
        checkBand(g.footerBand, QStringLiteral("分组“%1”的尾").arg(g.name));
    }
    return out;
}

// Returns the first problem found as a message, or an empty string. Checks run in a fixed order
// and stop at the first failure: computed and parameter names, columns, computed expressions,
// loops, sort, groups, totals and texts, bands, then the title. Name comparisons are
// case-insensitive throughout.
QString ReportTemplate::validate() const
{
    // Names that expressions and columns may read.
    QSet<QString> known, fieldNames, computedNames;
    for (const FieldDef &f : fields)
        fieldNames.insert(f.name.toLower());
    for (const ComputedDef &c : computed) {
        // A computed name may not repeat another computed name or a declared field, compared
        // case-insensitively, so Amount and amount clash.
        if (computedNames.contains(c.name.toLower()) || fieldNames.contains(c.name.toLower()))
            return QStringLiteral("计算字段“%1”与其他字段重名").arg(c.name);
        computedNames.insert(c.name.toLower());
    }
    QSet<QString> paramNames;
    for (const ParameterDef &p : parameters) {
        if (paramNames.contains(p.name.toLower()))
            return QStringLiteral("参数“%1”重复").arg(p.name);
        paramNames.insert(p.name.toLower());
    }
    // known serves expressions and texts, which may also read parameters and the report title.
    // Single field references go through checkName, which accepts only fields and computed names.
    known = fieldNames + computedNames + paramNames;
    known.insert(QStringLiteral("reporttitle"));
    const bool strict = !fields.isEmpty();   // without declared fields, any data column may be read

    // Checks one field reference of the kind used by a column, sort key, group key or band item.
    // Empty names pass, and so does every name when no fields are declared.
    auto checkName = [&](const QString &name, const QString &where) -> QString {
        if (!strict || name.isEmpty())
            return QString();
        const QString l = name.toLower();
        if (!fieldNames.contains(l) && !computedNames.contains(l))
            return QStringLiteral("%1引用了未知字段“%2”").arg(where, name);
        return QString();
    };
    // Names from expressions and text templates are looked up in the lower-cased known set as they
    // come, without lowering them here.
    auto checkNames = [&](const QStringList &names, const QString &where) -> QString {
        if (!strict)
            return QString();
        for (const QString &n : names)
            if (!known.contains(n))
                return QStringLiteral("%1引用了未知字段“%2”").arg(where, n);
        return QString();
    };
    // Blank expressions pass. Otherwise a syntax error is reported with the parser's own message
    // before any name is checked.
    auto checkExpr = [&](const QString &text, const QString &where) -> QString {
        if (text.trimmed().isEmpty())
            return QString();
        const Expression e = Expression::parse(text);
        if (!e.isValid())
            return QStringLiteral("%1：%2").arg(where, e.error());
        return checkNames(e.names(), where);
    };
    // Unlike checkExpr, this does not skip empty text; empty text is handed to
    // TextTemplate::parse.
    auto checkText = [&](const QString &text, const QString &where) -> QString {
        const TextTemplate tt = TextTemplate::parse(text);
        if (!tt.isValid())
            return QStringLiteral("%1：%2").arg(where, tt.error());
        return checkNames(tt.names(), where);
    };
    // A total must name an existing column (case-insensitive) and carry a non-empty, valid
    // expression; the first failing total ends the check.
    auto checkTotals = [&](const QList<TotalDef> &totals, const QString &where) -> QString {
        for (const TotalDef &t : totals) {
            if (columnIndex(t.column) < 0)
                return QStringLiteral("%1的合计列“%2”不存在").arg(where, t.column);
            if (t.expression.trimmed().isEmpty())
                return QStringLiteral("%1的合计列“%2”没有表达式").arg(where, t.column);
            const QString e = checkExpr(t.expression, where);
            if (!e.isEmpty())
                return e;
        }
        return QString();
    };
    // For each item the text is checked before its field, and the first failing item ends the
    // check.
    auto checkBand = [&](const BandDef &b, const QString &where) -> QString {
        for (const ItemDef &it : b.items) {
            QString e = checkText(it.text, where);
            if (e.isEmpty())
                e = checkName(it.field, where);
            if (!e.isEmpty())
                return e;
        }
        return QString();
    };

    QSet<QString> colNames;
    // Column names must differ regardless of case, and when fields are declared each column's
    // source field must be one of them.
    for (const ColumnDef &c : columns) {
        if (colNames.contains(c.name.toLower()))
            return QStringLiteral("列名“%1”重复").arg(c.name);
        colNames.insert(c.name.toLower());
        QString e = checkName(c.field, QStringLiteral("列“%1”").arg(c.name));
        if (!e.isEmpty())
            return e;
    }
    for (const ComputedDef &c : computed) {
        const Expression e = Expression::parse(c.expression);
        if (!e.isValid())
            return QStringLiteral("计算字段“%1”：%2").arg(c.name, e.error());
        // A running sum over the records up to the current one is allowed (a running balance); other
        // aggregates and page functions are not: the check reads the expression without it.
        static const QRegularExpression running(QStringLiteral("\\bRunningSum\\s*\\("),
                                                QRegularExpression::CaseInsensitiveOption);
        // RunningSum(Amount) becomes IfNull(0,Amount), which holds no aggregate, while Sum(Amount)
        // stays an aggregate and is refused. Page use is tested on the unchanged expression e.
        const Expression rest = Expression::parse(QString(c.expression).replace(running, QStringLiteral("IfNull(0,")));
        if (!rest.isValid() || rest.hasAggregate() || e.usesPage())
            return QStringLiteral("计算字段“%1”不能使用汇总或页码函数").arg(c.name);
        // Computed expressions are checked against known, so a computed field may read parameters
        // and other computed fields.
        const QString err = checkNames(e.names(), QStringLiteral("计算字段“%1”").arg(c.name));
        if (!err.isEmpty())
            return err;
    }
    // computedOrder returns an empty list both when there are no computed fields and when there is
    // a loop, so the loop is recognised by its message instead.
    QString loop;
    computedOrder(&loop);
    if (!loop.isEmpty())
        return loop;
    for (const SortDef &s : sort) {
        if (s.field.isEmpty())
            return QStringLiteral("排序没有字段");
        const QString e = checkName(s.field, QStringLiteral("排序"));
        if (!e.isEmpty())
            return e;
    }
    // Group levels are capped at kMaxGroupLevels before any group is checked.
    if (groups.size() > kMaxGroupLevels)
        return QStringLiteral("模板有 %1 个分组，超过上限 %2 个：请减少分组").arg(groups.size()).arg(kMaxGroupLevels);
    for (const GroupDef &g : groups) {
        const QString where = QStringLiteral("分组“%1”").arg(g.name);
        if (g.by.isEmpty())
            return QStringLiteral("%1没有分组字段").arg(where);
        QString e = checkName(g.by, where);
        if (e.isEmpty())
            e = checkText(g.header, where);
        if (e.isEmpty())
            e = checkText(g.footer, where);
        if (e.isEmpty())
            e = checkTotals(g.totals, where);
        if (e.isEmpty())
            e = checkBand(g.headerBand, where);
        if (e.isEmpty())
            e = checkBand(g.footerBand, where);
        if (!e.isEmpty())
            return e;
    }
    // Each check runs only while no earlier one has failed, so only the first problem is reported.
    QString e = checkTotals(grandTotal.totals, QStringLiteral("总计"));
    if (e.isEmpty())
        e = checkText(grandTotal.text, QStringLiteral("总计"));
    if (e.isEmpty())
        e = checkTotals(pageTotal.totals, QStringLiteral("页合计"));
    if (e.isEmpty())
        e = checkTotals(carryForward.totals, QStringLiteral("承上页/过次页"));
    if (e.isEmpty())
        e = checkText(carryForward.brought, QStringLiteral("承上页"));
    if (e.isEmpty())
        e = checkText(carryForward.carried, QStringLiteral("过次页"));
    if (e.isEmpty())
        e = checkText(pageTotal.text, QStringLiteral("页合计"));
    if (e.isEmpty())
        e = checkBand(reportHeader, QStringLiteral("报表头"));
    if (e.isEmpty())
        e = checkBand(pageHeader, QStringLiteral("页眉"));
    if (e.isEmpty())
        e = checkBand(pageFooter, QStringLiteral("页脚"));
    if (e.isEmpty())
        e = checkBand(reportFooter, QStringLiteral("报表尾"));
    if (e.isEmpty())
        e = checkText(title, QStringLiteral("标题"));
    return e;
}

// Lists references to names the data does not supply. Unlike validate, it collects every unknown
// name instead of stopping at the first. With no data fields given, nothing is known about the
// data, so nothing is reported.
QStringList ReportTemplate::unknownFields(const QStringList &dataFields) const
{
    if (dataFields.isEmpty())
        return {};
    // Besides the data columns, declared fields, computed fields, parameters and the report title
    // count as known, all lower-cased.
    QSet<QString> known{QStringLiteral("reporttitle")};
    for (const QString &f : dataFields)
        known.insert(f.toLower());
    for (const FieldDef &f : fields)
        known.insert(f.name.toLower());
    for (const ComputedDef &c : computed)
        known.insert(c.name.toLower());
    for (const ParameterDef &p : parameters)
        known.insert(p.name.toLower());

    QStringList out;
    // Expressions give their names in lower case: the message spells a name as the text does.
    auto note = [&](const QString &where, const QString &name, const QString &source) {
        // The name amount found in a text containing Amount is reported as Amount; if the name
        // cannot be found, it is shown as given. Identical messages, such as the same unknown name
        // twice in one place, are added once.
        if (name.isEmpty() || known.contains(name.toLower()))
            return;
        const qsizetype at = source.indexOf(name, 0, Qt::CaseInsensitive);
        const QString shown = at >= 0 ? source.mid(at, name.size()) : name;
        const QString m = QStringLiteral("%1引用了未知字段“%2”").arg(where, shown);
        if (!out.contains(m))
            out << m;
    };
    auto field = [&](const QString &name, const QString &where) { note(where, name, name); };
    // Expressions are not checked for validity here, while texts are used only when they parse.
    auto expr = [&](const QString &text, const QString &where) {
        const Expression e = Expression::parse(text);
        for (const QString &n : e.names())
            note(where, n, text);
    };
    auto text = [&](const QString &t, const QString &where) {
        const TextTemplate tt = TextTemplate::parse(t);
        if (tt.isValid())
            for (const QString &n : tt.names())
                note(where, n, t);
    };
    auto totals = [&](const QList<TotalDef> &list, const QString &where) {
        for (const TotalDef &t : list)
            expr(t.expression, where);
    };
    auto band = [&](const BandDef &b, const QString &where) {
        for (const ItemDef &it : b.items) {
            text(it.text, where);
            field(it.field, where);
        }
    };

    // Places are visited in report order, from the title and headers through groups and totals to
    // the footers, and the list keeps that order.
    text(title, QStringLiteral("标题"));
    band(reportHeader, QStringLiteral("报表头"));
    band(pageHeader, QStringLiteral("页眉"));
    for (const ComputedDef &c : computed)
        expr(c.expression, QStringLiteral("计算字段“%1”").arg(c.name));
    for (const SortDef &s : sort)
        field(s.field, QStringLiteral("排序"));
    for (const ColumnDef &c : columns)
        field(c.field, QStringLiteral("列“%1”").arg(c.name));
    for (const GroupDef &g : groups) {
        const QString where = QStringLiteral("分组“%1”").arg(g.name);
        field(g.by, where);
        text(g.header, where);
        text(g.footer, where);
        totals(g.totals, where);
        band(g.headerBand, where);
        band(g.footerBand, where);
    }
    text(pageTotal.text, QStringLiteral("页合计"));
    totals(pageTotal.totals, QStringLiteral("页合计"));
    text(carryForward.brought, QStringLiteral("承上页"));
    text(carryForward.carried, QStringLiteral("过次页"));
    totals(carryForward.totals, QStringLiteral("承上页/过次页"));
    text(grandTotal.text, QStringLiteral("总计"));
    totals(grandTotal.totals, QStringLiteral("总计"));
    band(reportFooter, QStringLiteral("报表尾"));
    band(pageFooter, QStringLiteral("页脚"));
    return out;
}

// Orders computed fields by depth-first search so each comes after the computed fields it reads; a
// = b + 1 with b = 2 gives order [1, 0]. On a loop it returns an empty list and, when error is
// given, names the loop.
QList<int> ReportTemplate::computedOrder(QString *error) const
{
    QHash<QString, int> index;
    for (int i = 0; i < computed.size(); ++i)
        index.insert(computed[i].name.toLower(), i);
    // Only names that are computed fields become dependencies; data fields and parameters are
    // ignored here. Names from the expression are matched against the lower-cased keys as they
    // come.
    QList<QList<int>> deps(computed.size());
    for (int i = 0; i < computed.size(); ++i) {
        const Expression e = Expression::parse(computed[i].expression);
        for (const QString &n : e.names())
            if (index.contains(n))
                deps[i] << index.value(n);
    }
    QList<int> order;
    QList<int> state(computed.size(), 0);   // 0 new, 1 on the path, 2 done
    QList<int> path;
    std::function<bool(int)> visit = [&](int i) -> bool {
        if (state[i] == 2)
            return true;
        // Meeting a field that is still on the path closes a loop. The message lists the names
        // from that field's first place on the path to the end, then the field again, as in a → b
        // → a.
        if (state[i] == 1) {
            QStringList names;
            for (int k = int(path.indexOf(i)); k < path.size(); ++k)
                names << computed[path[k]].name;
            names << computed[i].name;
            if (error)
                *error = QStringLiteral("计算字段循环引用：%1").arg(names.join(QStringLiteral(" → ")));
            return false;
        }
        state[i] = 1;
        path << i;
        for (int d : deps[i])
            if (!visit(d))
                return false;
        path.removeLast();
        state[i] = 2;
        // A field is added only after all its dependencies, so evaluating in list order finds
        // every input already computed.
        order << i;
        return true;
    };
    // Every field is started once, and those already done return at once, so each is added exactly
    // once.
    for (int i = 0; i < computed.size(); ++i)
        if (!visit(i))
            return {};
    return order;
}

// Writes the template as indented JSON, with the format word that fromJson accepts and version 1.
QByteArray ReportTemplate::toJson() const
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), QStringLiteral("tavrin-report"));
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("title"), title);
    QJsonObject page;
    page.insert(QStringLiteral("paper"), this->page.paper);
    page.insert(QStringLiteral("orientation"), this->page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    page.insert(QStringLiteral("width"), this->page.width);
    page.insert(QStringLiteral("height"), this->page.height);
    QJsonObject margins;
    margins.insert(QStringLiteral("left"), this->page.marginLeft);
    margins.insert(QStringLiteral("top"), this->page.marginTop);
    margins.insert(QStringLiteral("right"), this->page.marginRight);
    margins.insert(QStringLiteral("bottom"), this->page.marginBottom);
    page.insert(QStringLiteral("margins"), margins);
    page.insert(QStringLiteral("printer"), this->page.printer);
    page.insert(QStringLiteral("fontFamily"), this->page.fontFamily);
    page.insert(QStringLiteral("fontSize"), this->page.fontSize);
    root.insert(QStringLiteral("page"), page);

    QJsonArray params;
    // Parameters are always written, as an empty array when there are none; fields and computed
    // fields only when present.
    for (const ParameterDef &p : parameters)
        params.append(QJsonObject{{QStringLiteral("name"), p.name}, {QStringLiteral("type"), p.type},
                                  {QStringLiteral("value"), p.value}});
    root.insert(QStringLiteral("parameters"), params);
    if (!fields.isEmpty()) {
        QJsonArray a;
        for (const FieldDef &f : fields)
            a.append(QJsonObject{{QStringLiteral("name"), f.name}, {QStringLiteral("type"), f.type}});
        root.insert(QStringLiteral("fields"), a);
    }
    if (!computed.isEmpty()) {
        QJsonArray a;
        for (const ComputedDef &c : computed)
            a.append(QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("expression"), c.expression}});
        root.insert(QStringLiteral("computed"), a);
    }
    QJsonObject detail;
    detail.insert(QStringLiteral("enabled"), detailEnabled);
    detail.insert(QStringLiteral("rowHeight"), rowHeight);
    detail.insert(QStringLiteral("headerHeight"), headerHeight);
    if (detailFontSize > 0)
        detail.insert(QStringLiteral("fontSize"), detailFontSize);
    QJsonArray cols;
    // Every column writes name, caption, field, width, align and kind; format, symbology,
    // visibility and canGrow are written only when the reader would not assume them.
    for (const ColumnDef &c : columns) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), c.name);
        o.insert(QStringLiteral("caption"), c.caption);
        o.insert(QStringLiteral("field"), c.field);
        o.insert(QStringLiteral("width"), c.width);
        o.insert(QStringLiteral("align"), alignName(c.align));
        if (!c.format.isEmpty())
            o.insert(QStringLiteral("format"), c.format);
        o.insert(QStringLiteral("kind"), columnKindName(c.kind));
        if (c.kind == ColumnKind::Barcode)
            o.insert(QStringLiteral("symbology"), c.symbology);
        if (!c.visible)
            o.insert(QStringLiteral("visible"), false);
        // canGrow is written only when it differs from the kind's reader default. A text column
        // that cannot grow writes false, and a number column that can grow writes true.
        if (c.canGrow != (c.kind == ColumnKind::Text))
            o.insert(QStringLiteral("canGrow"), c.canGrow);
        cols.append(o);
    }
    detail.insert(QStringLiteral("columns"), cols);
    root.insert(QStringLiteral("detail"), detail);
    if (!sort.isEmpty()) {
        QJsonArray a;
        for (const SortDef &s : sort)
            a.append(QJsonObject{{QStringLiteral("field"), s.field}, {QStringLiteral("descending"), s.descending}});
        root.insert(QStringLiteral("sort"), a);
    }
    if (!groups.isEmpty()) {
        QJsonArray a;
        for (const GroupDef &g : groups) {
            // Group totals come first from totalsJson; name, key, texts and bands are then added
            // to the same object.
            QJsonObject o = totalsJson(g.totals, QString());
            o.insert(QStringLiteral("name"), g.name);
            o.insert(QStringLiteral("by"), g.by);
            o.insert(QStringLiteral("header"), g.header);
            o.insert(QStringLiteral("footer"), g.footer);
            if (g.newPage)
                o.insert(QStringLiteral("newPage"), true);
            if (!g.headerBand.isEmpty())
                o.insert(QStringLiteral("headerBand"), bandJson(g.headerBand));
            if (!g.footerBand.isEmpty())
                o.insert(QStringLiteral("footerBand"), bandJson(g.footerBand));
            a.append(o);
        }
        root.insert(QStringLiteral("groups"), a);
    }
    // The totals sections and carryForward are written only when they hold something, as their
    // isEmpty and isEnabled report.
    if (!grandTotal.isEmpty())
        root.insert(QStringLiteral("grandTotal"), totalsJson(grandTotal.totals, grandTotal.text));
    if (!pageTotal.isEmpty())
        root.insert(QStringLiteral("pageTotal"), totalsJson(pageTotal.totals, pageTotal.text));
    if (carryForward.isEnabled()) {
        QJsonObject cf = totalsJson(carryForward.totals, QString());
        cf.insert(QStringLiteral("brought"), carryForward.brought);
        cf.insert(QStringLiteral("carried"), carryForward.carried);
        root.insert(QStringLiteral("carryForward"), cf);
    }
    QJsonObject bands;
    if (!reportHeader.isEmpty())
        bands.insert(QStringLiteral("reportHeader"), bandJson(reportHeader));
    if (!pageHeader.isEmpty())
        bands.insert(QStringLiteral("pageHeader"), bandJson(pageHeader));
    if (!pageFooter.isEmpty())
        bands.insert(QStringLiteral("pageFooter"), bandJson(pageFooter));
    if (!reportFooter.isEmpty())
        bands.insert(QStringLiteral("reportFooter"), bandJson(reportFooter));
    // The bands object is always written, and it is empty when no band has content.
    root.insert(QStringLiteral("bands"), bands);
    if (!comment.isEmpty())
        root.insert(QStringLiteral("comment"), comment);

    QByteArray out = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // A 700-byte document gets 400 spaces of padding, so once the key and quotes are added the
    // rewritten file exceeds 1100 bytes. Documents of 1024 bytes or more are written as they are.
    if (out.size() < 1024) {
        // A cached template under half a kilobyte counts as missing: never write a short file.
        root.insert(QStringLiteral("padding"), QString(int(1100 - out.size()), QLatin1Char(' ')));
        out = QJsonDocument(root).toJson(QJsonDocument::Indented);
    }
    return out;
}

} // namespace tavrin::report
