/*
 * Builds the SQL text of the customer and product imports: which table column each grid role is
 * written to, the queries a duplicate check reads, the class lookups, and the insert for one row.
 * BuildImportInsert ties these together. The row head fills a fixed set of columns first. Each
 * saved cell then goes through ImportColumnOfRole and, for a number role, through
 * FindImportNumberRole and SqlNumber. ImportProductKey gives a key of the same form as each row of
 * ExistingProductKeysSQL, so a check can compare the two as plain texts.
 */
#include "masterdata/ImportSql.h"

#include "common/uniLookup.h"
#include "common/Spell.h"
#include "common/SqlText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace tavrin::importsql {

namespace {

// The customer type written when a row's FTYPE cell is blank.
const QString kCustomer = QStringLiteral("客户");

// Separates name, spec and unit in a product key; no typed text holds it.
const QChar kKeySeparator(0x1F);

// Maps each role (upper case) to its table column, for the roles whose column has another name.
// Roles missing here are written to a column of their own name (see ImportColumnOfRole), so
// lookups must upper-case the role first.
const QHash<QString, QString> &roleColumns(ImportKind kind)
{
    static const QHash<QString, QString> customers{
        {QStringLiteral("FNAME"), QStringLiteral("FCSName")},
        {QStringLiteral("FBIANMA"), QStringLiteral("FCSBianma")},
        {QStringLiteral("FTYPE"), QStringLiteral("FCSType")},
        {QStringLiteral("FNUMBER"), QStringLiteral("FCSNumber")},
    };
    static const QHash<QString, QString> products{
        {QStringLiteral("FBIANMA"), QStringLiteral("FCPBianma")},
        {QStringLiteral("FTIAOMA"), QStringLiteral("FCPTiaoma")},
        {QStringLiteral("FNAME"), QStringLiteral("FCPName")},
        {QStringLiteral("FXINGHAO"), QStringLiteral("FCPXHGG")},
        {QStringLiteral("FUNIT"), QStringLiteral("FCPUnit")},
        {QStringLiteral("FPROCUREPRICE"), QStringLiteral("FInPrice")},
        {QStringLiteral("FSALEPRICE1"), QStringLiteral("FRetailPrice")},
        {QStringLiteral("FSALEPRICE2"), QStringLiteral("FWholesalePrice")},
        {QStringLiteral("FNUMBER"), QStringLiteral("FCPNumber")},
    };
    return kind == ImportKind::Customers ? customers : products;
}

bool isPlainName(const QString &name)
{
    // Only ASCII identifiers pass, so a role can go into the insert's column list unquoted; "F
    // Name" or an empty role fails.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

} // namespace

QString ImportTableName(ImportKind kind)
{
    return kind == ImportKind::Customers ? QStringLiteral("picuslink") : QStringLiteral("cqproduct");
}

QString ImportColumnOfRole(ImportKind kind, const QString &role)
{
    const QString r = role.trimmed();
    // A role that fails here gives an empty column, which makes BuildImportInsert refuse the whole
    // row.
    if (!isPlainName(r))
        return QString();
    // Known roles map whatever their case ("fname" gives FCSName for customers). Any other role is
    // kept as trimmed, so "FZheKou" stays "FZheKou".
    return roleColumns(kind).value(r.toUpper(), r);
}

// Roles whose cells are written as numbers. The third field tells whether a blank cell becomes 0
// (true) or stays an empty text (false), as BuildImportInsert reads it.
const QList<ImportNumberRole> &ImportNumberRoles(ImportKind kind)
{
    static const QList<ImportNumberRole> customers{
        {QStringLiteral("FZHEKOU"), QStringLiteral("折扣"), true},
        {QStringLiteral("FXINYONGDU"), QStringLiteral("信用度"), true},
    };
    static const QList<ImportNumberRole> products{
        {QStringLiteral("FFactoryPrice"), QStringLiteral("出厂价"), false},
        {QStringLiteral("FCBPrice"), QStringLiteral("成本价"), false},
        {QStringLiteral("FSalePrice1"), QStringLiteral("销售价1"), false},
        {QStringLiteral("FSalePrice2"), QStringLiteral("销售价2"), false},
        {QStringLiteral("FSalePrice3"), QStringLiteral("销售价3"), false},
        {QStringLiteral("FSalePrice4"), QStringLiteral("销售价4"), false},
        {QStringLiteral("FSalePrice5"), QStringLiteral("销售价5"), false},
        {QStringLiteral("FJianQty"), QStringLiteral("每件数量（件数规格）"), true},
        {QStringLiteral("FWeight"), QStringLiteral("产品单重"), false},
        {QStringLiteral("FMaxStock"), QStringLiteral("最高库存"), true},
        {QStringLiteral("FMinStock"), QStringLiteral("最小库存"), true},
        {QStringLiteral("FProcurePrice"), QStringLiteral("采购进货价"), false},
        {QStringLiteral("FStockPrice"), QStringLiteral("存货价格"), false},
        {QStringLiteral("FLOWESTPRICE"), QStringLiteral("最低价格"), true},
        {QStringLiteral("FTCJE"), QStringLiteral("提成金额"), false},
        {QStringLiteral("FTCL"), QStringLiteral("提成率"), false},
    };
    return kind == ImportKind::Customers ? customers : products;
}

const ImportNumberRole *FindImportNumberRole(ImportKind kind, const QString &role)
{
    // Case and the role's surrounding spaces are ignored. The pointer returned points into the
    // static list, so it stays valid after the call.
    for (const ImportNumberRole &n : ImportNumberRoles(kind))
        if (n.role.compare(role.trimmed(), Qt::CaseInsensitive) == 0)
            return &n;
    return nullptr;
}

QString ExistingCustomerNamesSQL() { return QStringLiteral(" select FCSName from picuslink where FCSName is not null "); }
QString ExistingCustomerCodesSQL()
{
    return QStringLiteral(" select FCSBianma from picuslink where FCSBianma is not null ");
}
QString ExistingProductCodesSQL()
{
    return QStringLiteral(" select FCPBianma from cqproduct where FCPBianma is not null ");
}
QString ExistingProductBarcodesSQL()
{
    return QStringLiteral(" select FCPTiaoma from cqproduct where FCPTiaoma is not null ");
}
// char(31) is the same character as kKeySeparator (0x1F), so each row reads exactly as
// ImportProductKey of that product's name, spec and unit.
QString ExistingProductKeysSQL()
{
    // A NULL name, spec or unit matches no typed text, so such products give no key.
    return QStringLiteral(" select FCPName||char(31)||FCPXHGG||char(31)||FCPUnit from cqproduct "
                          "where FCPName is not null and FCPXHGG is not null and FCPUnit is not null ");
}

// Name "A", spec "B", unit "kg" give "A", separator, "B", separator, "kg". The separator keeps
// name "AB" with an empty spec apart from name "A" with spec "B".
QString ImportProductKey(const QString &name, const QString &spec, const QString &unit)
{
    return name + kKeySeparator + spec + kKeySeparator + unit;
}

QString ImportClassNumberSQL(ImportKind kind, qint64 classId)
{
    // The class's FNumber; BuildImportInsert passes it with each row's id to MemberNumber.
    return QStringLiteral(" select FNumber from ") +
           (kind == ImportKind::Customers ? QStringLiteral("picuslinkclass") : QStringLiteral("cqproductclass")) +
           QStringLiteral(" where FClassID=") + QString::number(classId);
}

QString ImportClassListSQL(ImportKind kind)
{
    // IfNull lets a class whose FHide is NULL count as shown.
    return QStringLiteral(" select FClassID,FName from ") +
           (kind == ImportKind::Customers ? QStringLiteral("picuslinkclass") : QStringLiteral("cqproductclass")) +
           QStringLiteral(" where IfNull(FHide,0)=0 order by FNumber");
}

std::optional<QString> BuildImportInsert(ImportKind kind, const ImportRowHead &head,
                                         const QList<QPair<QString, QString>> &saved)
{
    const bool customers = kind == ImportKind::Customers;
    // The name for the two pinyin columns; when several cells have the role FNAME, the last one is
    // used.
    QString name;
    for (const auto &cell : saved)
        if (cell.first.trimmed().compare(QLatin1String("FNAME"), Qt::CaseInsensitive) == 0)
            name = cell.second.trimmed();

    const QString id = QString::number(head.id);
    QStringList columns, values;
    // The fixed columns come from the row head, not from the file. A product row starts with zero
    // stock, and both kinds are written with FHide 0.
    if (customers) {
        columns << QStringLiteral("FItemID") << QStringLiteral("FParentID") << QStringLiteral("FIndex")
                << QStringLiteral("FCSNumber") << QStringLiteral("FHide") << QStringLiteral("FCSNAME_JIANPIN")
                << QStringLiteral("FCSNAME_QUANPIN");
        values << id << QString::number(head.classId) << QString::number(head.index)
               << SqlQuote(MemberNumber(head.classNumber, id)) << QStringLiteral("0")
               << SqlQuote(GetPinyinInitials(name)) << SqlQuote(GetPYM(name, 1, 255));
    } else {
        columns << QStringLiteral("FModelID") << QStringLiteral("FClassID") << QStringLiteral("FCPNumber")
                << QStringLiteral("FIndex") << QStringLiteral("FCPNAME_JIANPIN") << QStringLiteral("FCPNAME_QUANPIN")
                << QStringLiteral("FStockQty") << QStringLiteral("FINIStockQty") << QStringLiteral("FHide");
        values << id << QString::number(head.classId) << SqlQuote(MemberNumber(head.classNumber, id))
               << QString::number(head.index) << SqlQuote(GetPinyinInitials(name)) << SqlQuote(GetPYM(name, 1, 255))
               << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0");
    }
    // Upper-case names of the columns already in the insert. A saved cell whose column is listed
    // is skipped, so a file's FNUMBER cell never replaces the member number built from the class
    // number. Of two cells naming one column, the first wins.
    QSet<QString> named;
    for (const QString &c : columns)
        named.insert(c.toUpper());

    for (const auto &[role, cell] : saved) {
        const QString column = ImportColumnOfRole(kind, role);
        // A role that is not a plain name makes the whole row unwritable rather than dropping just
        // that cell.
        if (column.isEmpty())
            return std::nullopt;
        if (named.contains(column.toUpper()))
            continue;
        named.insert(column.toUpper());
        const QString text = cell.trimmed();
        QString value;
        if (const ImportNumberRole *number = FindImportNumberRole(kind, role)) {
            // A blank FSalePrice1 (emptyIsZero false) is written as ''; a blank FZHEKOU (true)
            // reaches SqlNumber and is written as 0.
            if (text.isEmpty() && !number->emptyIsZero) {
                value = SqlQuote(QString());   // an empty price stays an empty text
            } else {
                const auto n = SqlNumber(text, EmptyText::IsZero);
                // Text that SqlNumber refuses, such as letters in a price, makes the row
                // unwritable.
                if (!n)
                    return std::nullopt;
                value = *n;
            }
        } else if (customers && role.trimmed().compare(QLatin1String("FTYPE"), Qt::CaseInsensitive) == 0) {
            // A blank customer type becomes 客户; any other text is written as given.
            value = SqlQuote(text.isEmpty() ? kCustomer : text);
        } else {
            value = SqlQuote(text);
        }
        columns << column;
        values << value;
    }
    // The columns and values were appended in step, so the n-th column always receives the n-th
    // value.
    return QStringLiteral(" insert into ") + ImportTableName(kind) + QLatin1Char('(') + columns.join(QLatin1Char(',')) +
           QStringLiteral(") values (") + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace tavrin::importsql
