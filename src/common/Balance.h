#pragma once
// Balance queries: receivables, payables, stock and account balances, now or as of a date.
//
// Modes: 1 current total of all rows; 2 total of all rows as of Date (audited documents dated
// strictly before it); 5 current value of one row; 6 value of one row as of Date; 11 open amount of
// one document (Key = its number; arrears only); 12 opening value of one row. Any other mode
// gives "0".
//
// Each function answers true with the figure as display text (jineround for amounts, qtyround for
// quantities; it may hold thousands separators, which callers remove before computing). It answers
// false, with a reason, when a key or date is not valid or a query fails: a failed read is never
// shown as a plausible 0.
#include <QList>
#include <QString>
#include <QStringList>

namespace tavrin {

// Key: the customer id (modes 5, 6, 12) or a delivery note's number (mode 11).
bool GetCustomerArrears(const QString &Key, int Mode, const QString &Date, QString &Amount,
                        QString *error = nullptr);
// Key: the supplier id (modes 5, 6, 12) or a purchase bill's number (mode 11).
bool GetSupplierArrears(const QString &Key, int Mode, const QString &Date, QString &Amount,
                        QString *error = nullptr);
// Key: the product id.
bool GetStockQty(const QString &ModelID, int Mode, const QString &Date, QString &Quantity,
                 QString *error = nullptr);
// Key: the account name; empty means all accounts.
bool GetAccountBalance(const QString &AccountName, int Mode, const QString &Date, QString &Amount,
                       QString *error = nullptr);

// ---- The queries themselves, without a server ----

// One query of a figure and whether its value is added (+1) or taken away (-1).
struct BalanceTerm {
    QString sql;
    int sign = 1;
};
// What a mode asks: the terms whose values are combined, or none (the figure is then "0").
struct BalancePlan {
    QList<BalanceTerm> terms;
    bool none() const { return terms.isEmpty(); }
};

enum class BalanceKind { Customer, Supplier, Stock, Account };

// The figures of several modes of one key (as the functions above give each), in one call: Figures
// gets one per mode, in order. False (with a reason) as they are.
bool GetBalanceFigures(BalanceKind kind, const QString &Key, const QList<int> &Modes, const QString &Date,
                       QStringList &Figures, QString *error = nullptr);

// The current receivable or payable of one merchant (mode 5) from the stored figure of its row
// (FCQIANKUAN, FSQIANKUAN), as GetCustomerArrears shows it; false when the figure is no number.
bool ArrearsFromStoredFigure(const QString &Stored, QString &Amount, QString *error = nullptr);

// The statements a figure reads (its terms), for reading them ahead in one call with others; none
// when the key or the date is not valid (the figure's own read then says why).
QStringList BalanceReads(BalanceKind kind, const QString &Key, int Mode, const QString &Date);
// The queries of a figure; false (with a reason) when the key or the date is not valid.
bool BuildBalancePlan(BalanceKind kind, const QString &Key, int Mode, const QString &Date, BalancePlan &plan,
                      QString *error = nullptr);
// The sum of the replies by their signs (an empty reply counts 0); false when a reply is no number.
bool CombineBalanceReplies(const BalancePlan &plan, const QList<QString> &replies, double &value,
                           QString *error = nullptr);

} // namespace tavrin
