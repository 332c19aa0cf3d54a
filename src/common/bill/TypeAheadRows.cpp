/*
 * Holds the merchant and product lists used for type-ahead lookup and shows them in a Qt table
 * model. The fill functions clear a TypeAheadRows, then load it from the cache when one is in use,
 * or else from a server query built by the list SQL functions. Each row is stored flat as cells,
 * with a parallel trimmed and upper-cased copy that locate() searches. Column 0 is never stored;
 * it is the 1-based row number. TypeAheadModel resets around setRows, and ListProductTaken turns a
 * chosen product into the field changes of a document line.
 */
#include "common/bill/TypeAheadRows.h"
#include "common/SqlText.h"
#include "common/uniLookup.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

namespace tavrin {

namespace {

// The field order must match the select list of MerchantListSQL: seven fields plus the number
// column give the 8 columns that fillMerchants uses.
const QStringList &typeAheadMerchantFields()
{
    static const QStringList f{QStringLiteral("FItemID"),         QStringLiteral("fCSbianma"),
                               QStringLiteral("fCSname"),         QStringLiteral("fCSphone"),
                               QStringLiteral("fCSaddress"),      QStringLiteral("FCSNAME_QUANPIN"),
                               QStringLiteral("FCSNAME_JIANPIN")};
    return f;
}

// Six fields plus the number column give the 7 columns that fillProducts uses.
const QStringList &typeAheadProductFields()
{
    static const QStringList f{QStringLiteral("FModelID"),        QStringLiteral("fCPbianma"),
                               QStringLiteral("fCPname"),         QStringLiteral("FCPXHGG"),
                               QStringLiteral("FCPNAME_QUANPIN"), QStringLiteral("FCPNAME_JIANPIN")};
    return f;
}

QString typeAheadSideText(TypeAheadRows::MerchantSide side)
{
    return side == TypeAheadRows::MerchantSide::Customer ? QStringLiteral("客户") : QStringLiteral("供应商");
}

// Reads the rows from the cache when it is in use, else from the server.
bool fillTypeAheadRows(TypeAheadRows &rows, DataSet *cache, const QString &filter, const QString &sql,
              const QStringList &fields)
{
    // Cleared first, so a failed read leaves no rows. The cache path applies the filter to a copy
    // and fails when FilteredCopy gives no value.
    rows.clear();
    if (UseCache(cache)) {
        const auto copy = FilteredCopy(*cache, filter);
        if (!copy)
            return false;
        rows.appendRows(*copy, fields);
        return true;
    }
    DataSet ds;
    if (!DATASRV_OpenDataSet(sql, ds))
        return false;
    rows.appendRows(ds, fields);
    return true;
}

} // namespace

// Only ASCII a to z are shifted, by 32, to A to Z; every other character is left as it is, so
// "zhang3" becomes "ZHANG3".
QString UpperLatin(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

// At least one column is kept, the number column, so m_columns - 1 is never negative.
TypeAheadRows::TypeAheadRows(int columnCount) : m_columns(qMax(1, columnCount)) {}

void TypeAheadRows::clear()
{
    m_rows = 0;
    m_cells.clear();
    m_upper.clear();
}

// Stores exactly m_columns - 1 cells. Missing entries become empty strings through value() and
// extra entries are ignored. m_upper gets the trimmed, upper-cased copy at the same index.
void TypeAheadRows::appendRow(const QStringList &cells)
{
    const int n = m_columns - 1;
    for (int c = 0; c < n; ++c) {
        QString t = cells.value(c);
        m_upper.push_back(UpperLatin(QStringView(t).trimmed()));
        m_cells.push_back(std::move(t));
    }
    ++m_rows;
}

void TypeAheadRows::appendRows(const DataSet &rows, const QStringList &fields)
{
    QList<int> cols;
    // A field missing from the data set gives index -1, and that column is then filled with empty
    // strings.
    for (const QString &f : fields)
        cols << rows.fieldIndex(f);
    const int count = rows.recordCount();
    m_cells.reserve(m_cells.size() + size_t(count) * size_t(m_columns - 1));
    m_upper.reserve(m_cells.capacity());
    QStringList cells;
    for (int rec = 0; rec < count; ++rec) {
        const int raw = rows.rawIndex(rec);
        cells.clear();
        for (int col : cols) {
            const QVariant v = col >= 0 ? rows.rawValue(raw, col) : QVariant();
            cells << (v.isNull() ? QString() : v.toString());
        }
        appendRow(cells);
    }
}

// Out of range gives an empty string, and column 0 gives the 1-based row number. With 8 columns,
// row 2 column 3 reads cell 2*7+2 = 16.
QString TypeAheadRows::text(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return {};
    if (column == 0)
        return QString::number(row + 1);
    return m_cells[size_t(row) * size_t(m_columns - 1) + size_t(column - 1)];
}

// Column 1, the id field, is never searched. Every column is first scanned for equality before any
// containment is tried. An empty text matches the first row once there are rows and at least three
// columns.
int TypeAheadRows::locate(const QString &text) const
{
    const QString t = UpperLatin(QStringView(text).trimmed());
    const size_t stride = size_t(m_columns - 1);
    // Column by column from column 2, each from the top: equal first, then containing.
    for (int pass = 0; pass < 2; ++pass) {
        for (int c = 2; c < m_columns; ++c) {
            size_t at = size_t(c - 1);
            for (int r = 0; r < m_rows; ++r, at += stride) {
                const QString &cell = m_upper[at];
                if (pass == 0 ? cell == t : cell.contains(t))
                    return r;
            }
        }
    }
    return -1;
}

// Replaces the target with a fresh 8-column instance. The customer-type setting decides both the
// cache filter and the SQL.
bool TypeAheadRows::fillMerchants(TypeAheadRows &rows, MerchantSide side)
{
    rows = TypeAheadRows(8);
    const QString type = gSysParas.CON_CUSTOMER_TYPE().text();
    return fillTypeAheadRows(rows, gCSCache, MerchantListCacheFilter(side, type), MerchantListSQL(side, type), typeAheadMerchantFields());
}

bool TypeAheadRows::fillProducts(TypeAheadRows &rows)
{
    rows = TypeAheadRows(7);
    return fillTypeAheadRows(rows, gProductCache, QString(), ProductListSQL(), typeAheadProductFields());
}

// Returns an empty string when the cache serves the list, so no server query is needed.
QString TypeAheadRows::merchantsServerSQL(MerchantSide side)
{
    return UseCache(gCSCache) ? QString() : MerchantListSQL(side, gSysParas.CON_CUSTOMER_TYPE().text());
}

QString TypeAheadRows::productsServerSQL() { return UseCache(gProductCache) ? QString() : ProductListSQL(); }

// When the setting is "0", no type condition is added. Otherwise IfNull lets merchants with a NULL
// FCSType match the side.
QString MerchantListSQL(TypeAheadRows::MerchantSide side, const QString &CON_CUSTOMER_TYPE)
{
    QString condition;
    if (CON_CUSTOMER_TYPE != QLatin1String("0")) {
        // A merchant without a type counts as one of the side's.
        const QString t = typeAheadSideText(side);
        condition = QStringLiteral(" and IfNull(FCSType,\"%1\")=\"%1\"").arg(t);
    }
    return QStringLiteral("select FItemID,fCSbianma,fCSname,fCSphone,fCSaddress,FCSNAME_QUANPIN,FCSNAME_JIANPIN "
                          "from picuslink where IfNull(FHide,0)=0 ")
        + condition + QStringLiteral(" order by FCSNAME_QUANPIN,fCSname ");
}

// When the setting is "0" the filter is empty and every cached row passes; otherwise it keeps the
// rows whose FCSType equals the side text.
QString MerchantListCacheFilter(TypeAheadRows::MerchantSide side, const QString &CON_CUSTOMER_TYPE)
{
    if (CON_CUSTOMER_TYPE == QLatin1String("0"))
        return {};
    return QStringLiteral("FCSType=") + SqlQuote(typeAheadSideText(side));
}

QString ProductListSQL()
{
    return QStringLiteral("select FModelID,fCPbianma,fCPname,FCPXHGG,FCPNAME_QUANPIN,FCPNAME_JIANPIN from cqproduct "
                          "where IfNull(FHide,0)=0 order by FCPNAME,FCPXHGG ");
}

// The same quoted text is matched against either the name or the code, with a NULL code treated as
// empty.
QString MerchantIdByNameSQL(const QString &text)
{
    const QString q = SqlQuote(text);
    return QStringLiteral("select FItemID from picuslink where FCSName=") + q
        + QStringLiteral(" or IfNull(FCSBianma,\"\")=") + q;
}

// Copies the product fields into the line, resets the amount to 0.00 and empties the quantity. A
// price is set only with autoPrice, and the cost only when writesCost is also true.
LineChange ListProductTaken(const ProductAnswer &a, const LineParams &p)
{
    LineChange c;
    const TProductInfo &i = a.info;
    c.set(QStringLiteral("FTIAOMA"), i.Barcode);
    c.set(QStringLiteral("FBIANMA"), i.Code);
    c.set(QStringLiteral("FNAME"), i.Name);
    c.set(QStringLiteral("FXHGG"), i.Spec);
    c.set(QStringLiteral("FUNIT"), i.Unit);
    c.set(QStringLiteral("FSTOCKQTY"), i.StockQty);
    c.set(QStringLiteral("FLINKPROPERTY1"), i.LinkProperty1);
    c.set(QStringLiteral("FLINKPROPERTY2"), i.LinkProperty2);
    c.set(QStringLiteral("FLINKPROPERTY3"), i.LinkProperty3);
    c.set(QStringLiteral("FLINKPROPERTY4"), i.LinkProperty4);
    c.set(QStringLiteral("FLINKPROPERTY5"), i.LinkProperty5);
    c.set(QStringLiteral("FNAME_QUANPIN"), i.QuanPin);
    c.set(QStringLiteral("FAMOUNT"), QStringLiteral("0.00"));
    c.set(QStringLiteral("FQTY"), QString());
    c.productId = a.id;
    if (p.autoPrice) {
        if (p.writesCost)
            c.set(QStringLiteral("FCBPRICE"), i.CostPrice);
        bool ok = false;
        // Commas are removed before parsing, so "1,250.5" is formatted as 1250.5 by the price
        // pattern; text that does not parse gives "0.00".
        const double price = QString(a.price).remove(QLatin1Char(',')).trimmed().toDouble(&ok);
        c.set(QStringLiteral("FPRICE"), ok ? FormatFloat(p.pricePattern, price) : QStringLiteral("0.00"));
    }
    c.moveToMaterial = true;
    return c;
}

// ---- Model ---------------------------------------------------------------------------------------

TypeAheadModel::TypeAheadModel(int columnCount, QObject *parent)
    : QAbstractTableModel(parent), m_rows(columnCount)
{
}

void TypeAheadModel::setRows(TypeAheadRows rows)
{
    // Resetting around the swap makes attached views drop their indexes into the old rows.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// The model is flat: any valid parent has no rows and no columns.
int TypeAheadModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows.rowCount(); }

int TypeAheadModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.columnCount();
}

QVariant TypeAheadModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return m_rows.text(index.row(), index.column());
    // Only the row-number column is centered; every other role or column returns an empty
    // QVariant.
    if (role == Qt::TextAlignmentRole && index.column() == 0)
        return int(Qt::AlignCenter);
    return {};
}

} // namespace tavrin
