#pragma once
// Document numbering: the next number of a document kind from its prefix, the data server's clock,
// the numbering style of the system parameters and the highest number already stored. Nothing is
// reserved: the same number comes again until a document with it is stored.
//
// Styles (gSysParas.BILLNOSTYLE(); the head precedes the sequence; P prefix, C customer code or P,
// Y year, M month, D day, h n s time):
//   1 none  2 YM  3 YMD  4 P  5 PYM  6 PYMD  7 YMDhns (no sequence)  8 PYMDhns (no sequence)
//   9 C-Y (customer order: C-PY)  10 C-YM (customer order: C-PYM)  other: none.
// Styles 2, 3, 5, 6, 9 and 10 continue the sequence among numbers that begin with the head, so a
// new day (month, year) starts again at the first value.
#include <QDateTime>
#include <QString>
#include <functional>

namespace tavrin {

// The next number of kind BillType (102, 103, 104, 112, 113, 150, 151). CustomerCode replaces the
// prefix under styles 9 and 10 when it is not empty. False (no number) when a numbering setting is
// no integer, the kind has no numbering row, a stored number does not continue the head, or a read
// fails (a failed read never restarts the sequence).
bool GetBillNo(int BillType, const QString &CustomerCode, QString &BillNo, QString *error = nullptr);

// ---- The building itself, without a server ----

// Where a kind's numbers are kept (its gBillParas fields, BillKinds.h): prefix, last-id query, head
// table, id column.
struct BillKind {
    QString prefix;
    QString lastIdSql;
    QString table;
    QString idField;
};
// The kind's fields of gBillParas; false for any other kind number.
bool BillKindOf(int BillType, BillKind &kind);

// The head of a number.
QString BillNoHead(int style, int billType, const QString &prefix, const QString &customerCode, const QDateTime &now);
// Styles 7 and 8 have no sequence: the head is the number.
bool BillNoHasSequence(int style);
// " and FBillNo like 'head%'" for the styles that continue among numbers of the same head, else "".
QString BillNoCondition(int style, const QString &head);
// The sequence after the stored number lastNumber (head of headLength characters); false when its
// tail is no integer.
bool NextBillSequence(const QString &lastNumber, int headLength, int width, QString &sequence,
                      QString *error = nullptr);
// The first sequence when no document is stored yet (BEGINBILLNO when it is an integer above 1).
QString FirstBillSequence(int width, const QString &beginBillNo);

// Asks one value of a query (the shape of DATASRV_GetValue): false when the read failed.
using BillValueReader = std::function<bool(const QString &sql, QString &value)>;
struct BillNoSettings {
    QString style;      // BILLNOSTYLE
    QString width;      // BILLNODECIMAL
    QString begin;      // BEGINBILLNO
    int dialect = 1;
    static BillNoSettings fromSession();
};
// The whole numbering with the clock's time and a reader given: GetBillNo without the server.
bool ComposeBillNo(int BillType, const QString &CustomerCode, const BillKind &kind, const BillNoSettings &settings,
                   const QDateTime &now, const BillValueReader &read, QString &BillNo, QString *error = nullptr);

} // namespace tavrin
