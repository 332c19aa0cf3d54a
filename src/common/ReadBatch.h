#pragma once
// Reads gathered into one call. A step that must read several things before the user can go on (a
// document window's show step, an audit's inputs) adds each statement, runs them together and takes
// each result by the index add() gave. Operation-log rows waiting to be sent (DeferOperationLog) go
// with the call.
//
//   ReadBatch reads;
//   const int staff = reads.add(SalesmanListSQL(kind));
//   const int number = reads.add(BillNoReadSQL(...));
//   if (!reads.run()) { msg::showReadFailure(); return; }
//   FillCombo(box, reads.rows(staff));
#include "server/DataSet.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavrin {

class ReadBatch {
public:
    // The index of the statement's result; -1 (nothing added) for an empty statement.
    int add(const QString &sql);
    bool isEmpty() const { return m_sqls.isEmpty(); }
    // One call for all statements (none when there is none); false when it failed. Runs once.
    bool run();
    bool ran() const { return m_ran; }
    // The rows of a statement; an empty data set for -1, or before the batch ran.
    DataSet &rows(int index);
    // The first cell of the first row of a statement's rows, trimmed; empty when there is none.
    QString value(int index) const;

private:
    QStringList m_sqls;
    QList<DataSet> m_rows;
    DataSet m_none;
    bool m_ran = false;
    bool m_ok = false;
};

} // namespace tavrin
