#pragma once
// Master-data look-ups, the combo queries and the quick adds.
//
// Look-ups answer from a master-data cache when that cache is open and DOWNLOADZILIAO is exactly
// "1", else from the data server. A cache look-up never filters the shared cache: it filters a
// copy of its own (copies share the rows), so the main thread and background threads never see
// each other's filter and the cache is never left filtered.
//
// Cache filters are written as the data server would read them, one or more terms joined by
// "and":   FModelID=12      FCSName='O''Brien'      FCPName='螺丝' and FCPXHGG='M3'
// A term is Field=value or Field<>value; a text value is an SQL literal (build it with SqlQuote),
// a bare value must be a number. Texts compare exactly (case counts), numbers by value, NULL
// matches nothing. A filter that does not read this way matches nothing.
//
// Every look-up swallows its errors: a failed query, a bad id or a missing column reads as
// "not found" (false, 0 or empty).
#include "server/DataSet.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace tavrin {

enum class MasterCache;   // server/uniComDataSrv.h

// ---- Cache filters -----------------------------------------------------------------------------

// A copy of the cache with the filter applied; no value when the filter does not read or names a
// column the cache lacks.
std::optional<DataSet> FilteredCopy(const DataSet &cache, const QString &filter);

// The cache rule: the cache is open and DOWNLOADZILIAO is exactly "1".
bool UseCache(const DataSet *cache);

// ---- Look-ups ----------------------------------------------------------------------------------

// The outs of GetProductInfo, as texts.
struct TProductInfo {
    QString Barcode, Code, Name, Spec, Unit;
    QString LinkProperty1, LinkProperty2, LinkProperty3, LinkProperty4, LinkProperty5;
    QString QuanPin, StockQty, CostPrice, InPrice;
};

// The outs of GetCSInfo. Arrears is in and out: it takes FCQIANKUAN for a "客户", FSQIANKUAN for
// a "供应商" and keeps the caller's value for any other type.
struct TCSInfo {
    QString Address, Phone, Fax, Linker, SMSNumber, Salesman, Code, Email, Number, CSType, Arrears, QuanPin;
};

// One product by id (the id must be a whole number). True when a row was found.
bool GetProductInfo(const QString &ModelID, TProductInfo &Info);
// One customer or supplier by id. True when a row was found.
bool GetCSInfo(const QString &CSID, TCSInfo &Info);
// Member level of a customer from V_CUSTOMER (never from a cache). Before the query LevelID is 0,
// LevelName empty and Discount "100"; true when the customer was found.
bool GetCustomerGrade(const QString &CSID, int &LevelID, QString &LevelName, QString &Discount);

// What picking a customer or supplier by its typed name or code reads, in one call (never from a
// cache): the id of the first merchant of that name or code ("0": none), its row as GetCSInfo gives
// it with both stored balances, and, when asked, its member level as GetCustomerGrade gives it.
struct MerchantPick {
    QString id = QStringLiteral("0");
    TCSInfo info;
    QString receivable, payable;   // FCQIANKUAN, FSQIANKUAN as stored
    bool graded = false;           // the level was found
    int levelId = 0;
    QString levelName;
    QString discount = QStringLiteral("100");
};
// No value when the read failed.
std::optional<MerchantPick> ReadMerchantPick(const QString &NameOrCode, bool WithGrade);
// The same in two halves, for a call that carries other things besides (a quick add): the texts it
// reads, and the pick from their rows (one data set per text; no value when they are not all there).
QStringList MerchantPickReads(const QString &NameOrCode, bool WithGrade);
std::optional<MerchantPick> MerchantPickOf(QList<DataSet> &rows, bool WithGrade);

// Matching rows: the cache with Filter, else the record count of SQL; 0 on failure.
int CountProducts(const QString &SQL, const QString &Filter);
int CountCS(const QString &SQL, const QString &Filter);
int CountCSClasses(const QString &SQL, const QString &Filter);

// One value: from the cache, Field of the matching row when exactly one row matches (else empty);
// from the server, the first value of SQL. Trimmed either way.
QString GetProductValue(const QString &SQL, const QString &Filter, const QString &Field);
QString GetCSValue(const QString &SQL, const QString &Filter, const QString &Field);

// ---- Look-ups that tell a failed read from finding nothing ------------------------------------
//
// A decision (which product a line holds) must not take a failed read for "no such product". These
// forms give no value (Failed) when the query failed or, from the cache, when the filter cannot be
// applied; the forms above read both as "not found".

enum class LookupResult { Found, Absent, Failed };

// The product count of SQL (or of the cache with Filter).
std::optional<int> TryCountProducts(const QString &SQL, const QString &Filter);
// As GetProductValue; an empty text when nothing (or, from the cache, not exactly one row) matched.
std::optional<QString> TryGetProductValue(const QString &SQL, const QString &Filter, const QString &Field);
// As GetProductInfo; Info is filled only when Found. An id that is not a whole number is Absent.
LookupResult TryGetProductInfo(const QString &ModelID, TProductInfo &Info);
// The product of a cqproduct row (select *) as TryGetProductInfo gives it.
void ProductInfoOf(const DataSet &row, TProductInfo &Info);

// ---- Combo queries (the widget fillers are in common/ui/uniCombos.h) ------------------------------

// The salesman (or handler) query of a document kind; Mode 2 gives the visible staff for every
// kind that has a mode-1 query in the same column; empty when the kind has none.
QString SalesmanComboSQL(int BillType, int Mode);
QString HandlerComboSQL(int BillType, int Mode);
// The distinct names of the visible products.
QString ProductNameComboSQL();

// ---- Quick add ---------------------------------------------------------------------------------

// Adds a customer or supplier named Name in class ClassID unless a merchant of that name exists;
// the new FItemID, or "0" when nothing was added (name exists, a read failed, bad class id, the
// insert was refused). Reloads the customer and supplier cache on success.
QString QuickAddCS(const QString &Name, const QString &Code, const QString &Address, const QString &Phone,
                   const QString &Fax, const QString &Linker, const QString &CSType, const QString &ClassID);
// The statement of that add, for a call of its own (a write sent under its key): the id, order and
// number are drawn by the server as it runs, and it adds nothing when a merchant of that name exists
// by then, so that it may be sent again as it is. No value for a class id that is no whole number.
std::optional<QString> QuickAddCSSQL(const QString &Name, const QString &Code, const QString &Address,
                                     const QString &Phone, const QString &Fax, const QString &Linker,
                                     const QString &CSType, const QString &ClassID);
// Adds a product unless one matches by name and model, by code or by barcode; the new
// FModelID or "0". Reloads the product cache on success.
QString QuickAddProduct(const QString &Code, const QString &Barcode, const QString &Name, const QString &Spec,
                        const QString &Unit, const QString &ClassID);

// Products typed by hand (no product chosen for them), resolved together in one read and added by
// statements that go with the caller's own batch (a document's save): each is the product of its
// name and model, else one added in ClassID, unless its code or barcode belongs to another product
// (or to one added before it in the list); the same name and model typed twice is added once.
struct TypedProduct {
    QString code, barcode, name, spec, unit;
};
struct TypedProductsPlan {
    QList<qint64> ids;     // per product: the product found or added; 0 when neither
    QList<bool> added;     // whether ids[i] is one the inserts add
    QStringList inserts;   // the statements that add them, new ids above the highest read
};
// What the plan reads (empty for a class id that is no whole number or no products).
QStringList TypedProductReads(const QList<TypedProduct> &typed, const QString &ClassID);
// From the rows of those reads; no value when they are not all there or a value read is no number.
std::optional<TypedProductsPlan> PlanTypedProducts(const QList<TypedProduct> &typed, const QString &ClassID,
                                                   const QList<DataSet> &rows);

// A master-data cache read again off the window thread (on the background lane, under a copy of the
// session) and put in place on the window thread, nobody waiting for it (after a quick add).
void ReloadCacheOffThread(MasterCache which);

// ---- Class numbers -----------------------------------------------------------------------------

// A class's number: its parent's number followed by its own id and "." ("1." + 5 -> "1.5.").
QString ClassNumber(const QString &parentNumber, int classId);
// A member's number: its class's number followed by its own id ("1.5." + 12 -> "1.5.12").
QString MemberNumber(const QString &classNumber, const QString &itemId);
// " and <field> like '<number>%'": the items of a class and of all its sub-classes.
QString ClassNumberCondition(const QString &field, const QString &classNumber);

} // namespace tavrin
