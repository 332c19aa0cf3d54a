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
#include <optional>

namespace tavrin {

class DataSet;

// The next number of kind BillType (102, 103, 104, 112, 113, 150, 151). CustomerCode replaces the
// prefix under styles 9 and 10 when it is not empty. False (no number) when a numbering setting is
// no integer, the kind has no numbering row, a stored number does not continue the head, or the read
// fails (a failed read never restarts the sequence). One call (BillNoReadSQL).
// Why GetBillNo gave no number: its read failed, or the settings cannot number the kind (a setting
// that is no integer, no numbering row, a stored number whose sequence the style cannot continue);
// the latter is the user's to mend, and error says what to check.
enum class BillNoFailure { None, Read, Setting };
// head: the head of the number (its prefix and date part; the number without its sequence).
bool GetBillNo(int BillType, const QString &CustomerCode, QString &BillNo, QString *error = nullptr,
               BillNoFailure *why = nullptr, QString *head = nullptr);
// What a document window shows when the settings cannot number a new document (BillNoFailure::
// Setting): the reason, and that a number typed into the document saves.
QString NumberingRefusedText(const QString &reason);
// The statement GetBillNo reads with the session's settings (empty when it reads nothing), for a
// step that reads it ahead with others.
QString GetBillNoReadSQL(int BillType, const QString &CustomerCode);
// Whether the session's numbering style puts the merchant's code into the number (9 and 10).
bool BillNoUsesCustomerCode();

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
// The sequence after the stored number lastNumber (head of headLength characters); false when its
// tail is no integer.
bool NextBillSequence(const QString &lastNumber, int headLength, int width, QString &sequence,
                      QString *error = nullptr);
// The first sequence when no document is stored yet (BEGINBILLNO when it is an integer above 1).
QString FirstBillSequence(int width, const QString &beginBillNo);

// What numbering reads, in one statement (BillNoReadSQL): the server's time and the kind's last
// document among those the head of that time continues.
struct BillNoRead {
    QDateTime now;
    bool found = false;    // a last document
    QString lastNumber;    // its number (trimmed)
};
struct BillNoSettings {
    QString style;      // BILLNOSTYLE
    QString width;      // BILLNODECIMAL
    QString begin;      // BEGINBILLNO
    static BillNoSettings fromSession();
};
// The one read of numbering: FNow, the server's date and time (timeSql, an SQL expression), and for
// the styles with a sequence FLastID and FLastNo of the kind's last document among those the head
// of FNow continues (NULL when none). Empty when nothing is read from the server: a setting that
// is no integer, a kind without numbering row (ComposeBillNo decides).
QString BillNoReadSQL(int BillType, const QString &CustomerCode, const BillKind &kind, const BillNoSettings &settings,
                      const QString &timeSql = QStringLiteral("datetime()"));
// The read's row as numbering takes it; no value when FNow is no date and time.
std::optional<BillNoRead> BillNoReadFrom(const DataSet &rows);
// The number from what was read (without a read: the program's clock and no last document). False
// when a setting is no integer, the kind has no numbering row or the stored number does
// not continue the head.
bool ComposeBillNo(int BillType, const QString &CustomerCode, const BillKind &kind, const BillNoSettings &settings,
                   const BillNoRead &read, QString &BillNo, QString *error = nullptr, QString *head = nullptr);

// ---- A number drawn inside the batch that stores it ----
// A number read ahead is only a candidate: another computer's batch may store it between the read
// and this batch. The batch therefore draws the number when it runs (its transaction holds the data
// set's write lock): the candidate while no document of the kind has it, else the head followed by
// one past the highest whole-number sequence among the kind's numbers of that head, padded to the
// candidate's sequence length. Without a head, the head is the candidate without its trailing digits.
struct DrawnBillNo {
    QString number;               // the candidate, as composed from the read
    std::optional<QString> head;  // its head (GetBillNo's head)
};
// The number as an SQL expression of one value, for a statement of the batch; empty when the kind
// has no table or the candidate is empty.
QString DrawnBillNoSQL(int BillType, const DrawnBillNo &drawn);

// ---- A new document's id drawn inside the batch that stores it ----
// Two computers (or two writes of one) saving new documents at once must not take the same id, so
// the id is drawn when the batch runs, under the data set's write lock: NewIdInBatchSQL is one above
// every id the table holds or ever gave up (NewDocumentIdSQL). The batch's later statements refer
// to the row just inserted as InsertedIdSQL: the table's highest id, since no one else writes
// within the batch's transaction. The batch ends with DrawnAnswerSQL, whose text the server gives
// back as the batch's answer (its hint, kept under the write's key), so that the window learns
// the id and number stored (DrawnDocumentFrom), also when it asks after a lost answer. Such a batch
// goes without reads in its call: a batch that comes with reads gives no answer (its hint tells a
// refusal).
QString NewIdInBatchSQL(const QString &table, const QString &idField);
QString InsertedIdSQL(const QString &table, const QString &idField);
// The number of the row just inserted, as an SQL expression.
QString InsertedBillNoSQL(const QString &table, const QString &idField);
// The last statement of such a batch.
QString DrawnAnswerSQL(const QString &table, const QString &idField);
struct DrawnDocument {
    QString id;       // a whole number above 0
    QString billNo;   // as stored (trimmed)
};
// What a batch that ended with DrawnAnswerSQL stored, from its answer; none when the answer is
// not such an answer.
std::optional<DrawnDocument> DrawnDocumentFrom(const QString &answer);

} // namespace tavrin
