#pragma once
// The grid-column settings window: per column of one document grid (pigridsetting rows of the
// table name l_tn), the caption, width, read-only flag, alignment and must-fill flag.
#include <QDialog>
#include <QString>
#include <QStringList>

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

    // What a goods document's menu item "表格属性设置" does: administrators only (code 0, read on
    // the waiting road in parent's window; the refusal box otherwise), caption "表格属性设置-" + the
    // kind's display name, modal. True when the window was shown before this returned.
    static bool OpenFor(QWidget *parent, const QString &tableName, const QString &kindName);

    // The statements of the save in their five passes (dialect 1).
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
    bool m_shown = false;
};

} // namespace tavrin
