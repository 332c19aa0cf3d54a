#pragma once
// SQL of the customer and product imports: where each import column (a role, the field name of
// its grid-column setting) is stored, the reads of existing names, codes and barcodes, and the
// insert of one imported row.
//
// Roles and columns. Customers (grid settings "picuslink"): FNAME -> FCSName, FBIANMA -> FCSBianma,
// FTYPE -> FCSType, FZHEKOU and FXINYONGDU as named; the row also gets FItemID, FParentID (class),
// FIndex, FCSNumber (class number + id), FHide 0 and the name's pinyin (FCSNAME_JIANPIN,
// FCSNAME_QUANPIN). Products (grid settings "cqproduct"): FBIANMA -> FCPBianma, FTIAOMA ->
// FCPTiaoma, FNAME -> FCPName, FXINGHAO -> FCPXHGG, FUNIT -> FCPUnit, FProcurePrice -> FInPrice,
// FSalePrice1 -> FRetailPrice, FSalePrice2 -> FWholesalePrice, the other price and quantity roles
// as named; the row also gets FModelID, FClassID, FCPNumber, FIndex, the name's pinyin
// (FCPNAME_JIANPIN, FCPNAME_QUANPIN), stock 0 (FStockQty, FINIStockQty) and FHide 0.
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace tavrin::importsql {

enum class ImportKind { Customers, Products };

// The grid-settings table of an import grid: "picuslink" or "cqproduct"; also the table written.
QString ImportTableName(ImportKind kind);

// The column a role is stored in (roles compare case-blind); a role without a mapping keeps its
// own name. Empty when the role is not a plain column name (letters, digits and "_", not starting
// with a digit), so a damaged setting cannot change the statement.
QString ImportColumnOfRole(ImportKind kind, const QString &role);

// A number column of an import: its role, the text naming it in a refusal ("第[ i ] 行" + meaning
// + "输入不正确，请检查！") and whether an empty cell is stored as 0 (else as an empty text).
struct ImportNumberRole {
    QString role;
    QString meaning;
    bool emptyIsZero = false;
};
// In the order of the checks.
const QList<ImportNumberRole> &ImportNumberRoles(ImportKind kind);
// The number role of a field name; nullptr when the field is not a number column.
const ImportNumberRole *FindImportNumberRole(ImportKind kind, const QString &role);

// The values that the duplicate checks compare with (one read each; NULL values count as none).
QString ExistingCustomerNamesSQL();    // FCSName of every merchant
QString ExistingCustomerCodesSQL();    // FCSBianma
QString ExistingProductCodesSQL();     // FCPBianma
QString ExistingProductBarcodesSQL();  // FCPTiaoma
QString ExistingProductKeysSQL();      // ImportProductKey of every product with name, spec and unit
// Name, spec and unit as one comparable text (the same form the query above answers).
QString ImportProductKey(const QString &name, const QString &spec, const QString &unit);

// " select FNumber from <class table> where FClassID=<id>".
QString ImportClassNumberSQL(ImportKind kind, qint64 classId);
// The class box of the import windows: " select FClassID,FName from <class table> where
// IfNull(FHide,0)=0 order by FNumber".
QString ImportClassListSQL(ImportKind kind);

// What a row's insert needs besides its cells.
struct ImportRowHead {
    qint64 id = 0;            // FItemID / FModelID
    qint64 classId = 0;       // FParentID / FClassID
    qint64 index = 0;         // FIndex
    QString classNumber;      // FNumber of the class; the row's number is it followed by the id
};

// The insert of one row: Saved holds (role, cell text) of each saved grid column in the grid's
// order. Texts are trimmed and quoted; number roles are checked strictly after removing ","
// (empty: 0 or NULL, see above); the customer type is "客户" when blank. A role stored in a
// column the statement already names is left out. No value when a number cell or a role is not
// acceptable (the row checks refuse those first).
std::optional<QString> BuildImportInsert(ImportKind kind, const ImportRowHead &head,
                                         const QList<QPair<QString, QString>> &saved);

} // namespace tavrin::importsql
