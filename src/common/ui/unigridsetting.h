#pragma once
// The grid-column settings window: per column of one document grid (pigridsetting rows of the
// table name l_tn), the caption, width, read-only flag, alignment and must-fill flag.
#include "common/GridSettingSql.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;

namespace tavrin {

class DataSet;

class Tfrmgridsetting : public QDialog {
    Q_OBJECT
public:
    enum Column { ColID = 0, ColName, ColWidth, ColReadOnly, ColAlign, ColNull, ColEditor, ColOriginal, ColColID, ColCount };

    explicit Tfrmgridsetting(QWidget *parent = nullptr);

    QString l_tn;   // the grid's table name ("cqsalebill", "cqorderbill", "cqcgbill")

    QTableWidget *grid = nullptr;
    QPushButton *btnsave = nullptr;
    QPushButton *btncancel = nullptr;
    // Why the window cannot save (its opening read failed); hidden otherwise.
    QLabel *lbReadFailure = nullptr;

    // What a goods document's menu item "表格属性设置" does: administrators only (code 0, read on
    // the waiting road in parent's window; the refusal box otherwise), caption "表格属性设置-" + the
    // kind's display name, modal. True when the window was shown before this returned.
    static bool OpenFor(QWidget *parent, const QString &tableName, const QString &kindName);

    // The statements of the save in their five passes (dialect 1): the values the user changed
    // from what the window read.
    QStringList SaveStatements() const;

public slots:
    void LoadColumns();
    void btnsaveClick();
    // Shows the hidden columns "数据类型", "原始名称" and "COLID" (double-click outside the grid).
    void showDetailColumns();

protected:
    void showEvent(QShowEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void showColumns(DataSet &rows);
    // The rows as the user left them.
    QList<gridsql::GridColumnEdit> edits() const;
    bool m_shown = false;
    bool m_loaded = false;                    // the rows were read and shown
    QList<gridsql::GridColumnEdit> m_read;   // edits() once the read rows were shown
};

} // namespace tavrin
