#include "masterdata/MasterEditDialog.h"
#include "common/Messages.h"

#include <QPushButton>

namespace tavrin {

TfrmMasterEditDialog::TfrmMasterEditDialog(const QString &table, const QString &keyColumn, QWidget *parent)
    : TfrmEditDialogBase(table, keyColumn, parent)
{
}

void TfrmMasterEditDialog::showEvent(QShowEvent *event)
{
    const bool first = !m_rowLoaded && !m_readFailed;
    TfrmEditDialogBase::showEvent(event);   // the first show sets the mode and loads
    if (!first || isNewRecord() || m_rowLoaded)
        return;
    bool disabled = false;
    for (QPushButton *b : m_saveButtons)
        if (b && b->isEnabled()) {
            b->setEnabled(false);
            disabled = true;
        }
    if (disabled && !m_readFailed)   // a failed read was reported by the base
        msg::showReadFailure();
}

bool TfrmMasterEditDialog::silentLoadFailure() const
{
    m_readFailed = true;
    return false;
}

void TfrmMasterEditDialog::afterLoad(const DataSet &row)
{
    m_rowLoaded = true;
    rowRead(row);
}

} // namespace tavrin
