/*
 * Collects statements with add, sends them all in one DATASRV_OpenDataSets call in run, and hands
 * out each result by the index add returned. m_ran closes the batch: later adds are refused and
 * later runs return the first outcome.
 */
#include "common/ReadBatch.h"

#include "common/uniOperationLog.h"
#include "server/uniComDataSrv.h"

namespace tavrin {

int ReadBatch::add(const QString &sql)
{
    if (sql.trimmed().isEmpty() || m_ran)
        return -1;
    m_sqls << sql;
    return int(m_sqls.size()) - 1;
}

bool ReadBatch::run()
{
    if (m_ran)
        return m_ok;
    m_ran = true;
    if (m_sqls.isEmpty())
        return m_ok = true;
    // The log rows that wait go with the reads; a refused or failed row is lost, as AddOperationLog's.
    m_ok = DATASRV_OpenDataSets(m_sqls, m_rows, TakeDeferredOperationLog());
    if (!m_ok)
        m_rows.clear();
    return m_ok;
}

DataSet &ReadBatch::rows(int index)
{
    if (index < 0 || index >= m_rows.size()) {
        // m_none is reset on each out-of-range call, so edits a caller made to an earlier empty
        // set do not carry over.
        m_none = DataSet();
        return m_none;
    }
    return m_rows[index];
}

QString ReadBatch::value(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return QString();
    const DataSet &ds = m_rows[index];
    if (ds.recordCount() == 0 || ds.fieldCount() == 0)
        return QString();
    return DataSet::valueToText(ds.rawValue(ds.rawIndex(0), 0)).trimmed();
}

} // namespace tavrin
