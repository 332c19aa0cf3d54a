#pragma once
// The cell editors and the look of TBillGrid's cells.
//
// Editors by the column's FEDITORTYPE: "edFloat" a number editor, "edDateEdit" a date editor
// (yyyy-MM-dd), "edEditBtn" a text editor with a "…" button (TBillGrid::ellipsisClicked),
// "edComboEdit" an editable combo box whose list is built anew at every edit start
// (LineComboItems) and drops at once when a mouse click opened it; anything else a plain text
// editor. Column 0 and read-only columns get none. Leaving an editor whose text changed runs the
// grid's cell validation (TBillGrid::commitCell) instead of storing the text directly.
//
// Look: data cells of read-only columns (FReadOnly 0) are painted RGB(233, 236, 237).
#include <QStyledItemDelegate>

namespace tavrin {

class TBillGrid;

class TBillGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TBillGridDelegate(TBillGrid *grid);

    static QColor readOnlyColor();

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QWidget *makeEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    TBillGrid *m_grid;
};

} // namespace tavrin
