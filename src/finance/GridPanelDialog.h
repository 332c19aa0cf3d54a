#pragma once
// The shape of the small administration windows of accounts and items: a button row (新增, 编辑,
// 删除, 关闭) over a plain grid, and an edit panel to the right of the grid that shows only while
// a row is being added or edited. While the panel shows the window is wide and the grid is disabled
// and shaded pale green; otherwise the window is narrow and shows the grid alone. Esc closes the
// window in either state without saving.
//
// A subclass builds its panel fields into panelForm(), attaches the grid with its titles, and
// implements the four actions; the base wires the buttons and switches the two states.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

class QFormLayout;
class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QWidget;

namespace tavrin {

class DataSet;
class FormBinder;
class PlainGrid;

class TGridPanelDialog : public QDialog {
    Q_OBJECT
public:
    // narrowWidth: browsing; wideWidth: editing.
    TGridPanelDialog(int narrowWidth, int wideWidth, const QStringList &gridTitles, QWidget *parent = nullptr);

    QPushButton *sbADD = nullptr;      // "新增"
    QPushButton *sbedit = nullptr;     // "编辑"
    QPushButton *sbDELETE = nullptr;   // "删除"
    QPushButton *sbCLOSE = nullptr;    // "关闭"
    QTableWidget *advgrid = nullptr;
    QWidget *panel = nullptr;          // the edit panel
    QPushButton *sbsave = nullptr;     // "保存"
    QPushButton *sbCancel = nullptr;   // "取消"

    // True while the edit panel shows.
    bool isEditing() const;
    PlainGrid *list() const { return m_list; }

    // Pale green of the disabled grid, grey of a read-only box.
    static const QColor &shadeColor();
    static const QColor &readOnlyColor();
    // A box editable and white, or read-only, disabled and grey.
    static void setBoxEditable(QWidget *box, bool editable);

protected:
    // Browsing (narrow, grid enabled and white) or editing (wide, grid disabled and shaded).
    void setEditing(bool editing);
    QFormLayout *panelForm() const { return m_form; }
    // The selected row's id and its name (column 2); false (nothing set) when no row with a
    // whole-number id above 0 and a name is selected.
    bool selectedRow(QString &id, QString &name) const;
    // Asks the question (Yes/No) and runs the delete; the grid is reloaded after it. A statement
    // that cannot be built or fails shows the write-failure text (the server's hint when it gave one).
    // The delete goes off the window thread (the waiting road, WaitingCall.h).
    void confirmDelete(const QString &question, const std::optional<QString> &sql);
    // The grid's rows read off the window thread, then fill(rows); a failed read empties the grid
    // and shows the read-failure text.
    void readGrid(const QString &sql, std::function<void(const DataSet &rows)> fill);
    // A save: the binder's checks of key (their reads in one call off the window thread), then the
    // statements (none: nothing to write; no value: the write-failure text) in one batch on the
    // waiting road, then then() once they went through. A refusal or failure shows its text (the
    // server's hint) and the panel stays open.
    void sendSave(FormBinder &binder, const QString &key, std::function<std::optional<QStringList>()> statements,
                  std::function<void()> then);
    // The row above the grid, for widgets besides the four buttons (after them).
    QHBoxLayout *buttonRow() const { return m_buttons; }

    void showEvent(QShowEvent *event) override;

    virtual void LoadGrid() = 0;
    virtual void addClick() = 0;
    virtual void editClick() = 0;
    virtual void saveClick() = 0;
    virtual void cancelClick() = 0;
    virtual void deleteClick() = 0;

    bool m_busy = false;

private:
    int m_narrow, m_wide;
    bool m_shown = false;
    PlainGrid *m_list = nullptr;
    QFormLayout *m_form = nullptr;
    QHBoxLayout *m_buttons = nullptr;
};

} // namespace tavrin
