#pragma once
// Empties the data set of its business data in one batch (optionally also of the master data) and
// then compacts it on the server. Six double-clicks on the warning label open a hidden reset of
// the initial system parameters and local settings.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPushButton;

namespace tavrin {

class LongCall;
namespace shell {
class ClickLabel;
}

class TfrmClearData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmClearData(QWidget *parent = nullptr);

    int l_Count = 0;

    QCheckBox *cbbaoliujichu = nullptr;    // keep customers, products and staff
    QCheckBox *cbimknown = nullptr;
    shell::ClickLabel *lclear = nullptr;
    QPushButton *sbQINGCHU = nullptr;
    QPushButton *sbexit = nullptr;

    // True while the compaction after a clearing runs.
    bool compacting() const;

public slots:
    void sbQINGCHUClick();
    void lclearDblClick();

signals:
    void compactionFinished();

private:
    // The data set was cleared: says so and compacts it (sbQINGCHU stays off until that ended).
    void compactAfterClearing();
    LongCall *m_vacuum = nullptr;
};

} // namespace tavrin
