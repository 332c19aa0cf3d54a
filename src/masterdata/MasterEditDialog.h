#pragma once
// The edit dialogs of the master data (merchant, product, later staff) on the edit-dialog base,
// with one rule more: a row that cannot be read for editing (the read failed or no row came) shows
// the read-failure text and leaves the saving buttons disabled, so nothing typed over an unread row
// is written.
#include "common/ui/EditDialogBase.h"

#include <QList>

class QPushButton;

namespace tavrin {

class TfrmMasterEditDialog : public TfrmEditDialogBase {
    Q_OBJECT
public:
    TfrmMasterEditDialog(const QString &table, const QString &keyColumn, QWidget *parent = nullptr);

    // The row was read for editing.
    bool rowLoaded() const { return m_rowLoaded; }

protected:
    // The buttons that save (disabled when the row cannot be read).
    void setSaveButtons(const QList<QPushButton *> &buttons) { m_saveButtons = buttons; }
    // After the row was loaded into the fields.
    virtual void rowRead(const DataSet &row) {}

    void showEvent(QShowEvent *event) override;
    bool silentLoadFailure() const override;
    void afterLoad(const DataSet &row) override;

private:
    QList<QPushButton *> m_saveButtons;
    bool m_rowLoaded = false;
    mutable bool m_readFailed = false;
};

} // namespace tavrin
