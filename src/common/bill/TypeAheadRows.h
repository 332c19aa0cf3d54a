#pragma once
// The rows of a type-ahead list (merchants or products), read once when a document window is shown
// and searched at every keystroke without asking the server again.
//
//   TypeAheadRows rows = TypeAheadRows::merchants(TypeAheadRows::MerchantSide::Customer);
//   const int row = rows.locate(QStringLiteral("zs"));   // -1: no match
//
// Columns of the merchant list: 0 row number, 1 FItemID, 2 code, 3 name, 4 phone, 5 address,
// 6 full pinyin, 7 initials. Columns of the product list: 0 row number, 1 FModelID, 2 code, 3 name,
// 4 model text (规格), 5 full pinyin, 6 initials. Column 0 is computed, never stored.
//
// Locating a text t: first every column from 2 on (in column order, each from row 0 down) for a
// cell that equals t trimmed-and-compared with Latin letters case-blind; when none does, the same
// order for a cell that contains t. The cells are kept upper-cased once, so a keystroke over
// 50,000 rows compares plain strings.
#include "common/bill/BillLineRules.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace tavrin {

class DataSet;

// Latin letters upper-cased, every other character kept.
QString UpperLatin(QStringView text);

class TypeAheadRows {
public:
    enum class MerchantSide { Customer, Supplier };

    TypeAheadRows() = default;
    explicit TypeAheadRows(int columnCount);

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }
    void clear();
    // One row of texts for columns 1..N (cells[0] goes to column 1).
    void appendRow(const QStringList &cells);
    // The rows of a data set's fields, in the data set's order (its filter honoured).
    void appendRows(const DataSet &rows, const QStringList &fields);

    QString text(int row, int column) const;
    // The first matching row, -1 when none (empty text: the first empty cell, as the lists do).
    int locate(const QString &text) const;

    // ---- Filling: from the cache (open and DOWNLOADZILIAO "1") or the server -------------------
    // False when the read failed; the rows then hold what was read before the failure (nothing).
    static bool fillMerchants(TypeAheadRows &rows, MerchantSide side);
    static bool fillProducts(TypeAheadRows &rows);
    // The statement each fill sends to the server; empty when the cache serves it.
    static QString merchantsServerSQL(MerchantSide side);
    static QString productsServerSQL();

private:
    int m_columns = 1;
    int m_rows = 0;
    std::vector<QString> m_cells;   // row-major, columns 1..N
    std::vector<QString> m_upper;   // the same, trimmed and Latin-upper-cased
};

// The statements of the lists and of the merchant look-up (typed text only through the quoting
// helper).
QString MerchantListSQL(TypeAheadRows::MerchantSide side, const QString &CON_CUSTOMER_TYPE);
QString MerchantListCacheFilter(TypeAheadRows::MerchantSide side, const QString &CON_CUSTOMER_TYPE);
QString ProductListSQL();
// The id of a merchant of any type (hidden ones included) whose name or code equals text.
QString MerchantIdByNameSQL(const QString &text);

// A product taken from the product list into a row: barcode, code, name, model text (规格), unit,
// stock, linked properties and pinyin (also when empty), quantity empty, amount "0.00", the
// product id; with the automatic price the cost (kinds that write it) and the price ("0.00" when
// the look-up gave none). The cursor goes to the material column.
LineChange ListProductTaken(const ProductAnswer &a, const LineParams &p);

// The model of a list over its rows: column 0 the row number (centred), no header.
class TypeAheadModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TypeAheadModel(int columnCount, QObject *parent = nullptr);

    const TypeAheadRows &rows() const { return m_rows; }
    // Replaces the rows (model reset).
    void setRows(TypeAheadRows rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    TypeAheadRows m_rows;
};

} // namespace tavrin
