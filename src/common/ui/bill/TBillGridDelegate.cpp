/*
 * Supplies the bill grid's cell editors, chosen by each column's FEDITORTYPE compared without
 * case: a numeric line edit, a date edit, a text edit with an ellipsis button, an editable combo,
 * or the default editor. Columns without settings and read-only columns get none. createEditor
 * hands each new editor to the grid (editorOpened), and the event filter lets the grid take an
 * editor's keys first. An edit ends in setModelData, which passes a changed text to the grid's
 * commitCell rather than writing the model; an unchanged text runs nothing.
 */
#include "common/ui/bill/TBillGridDelegate.h"
#include "common/bill/BillLineEntry.h"
#include "common/bill/BillLinesModel.h"
#include "common/ui/bill/TBillGrid.h"
#include "common/Messages.h"
#include "common/ui/WaitingCall.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>

namespace tavrin {

namespace {

// Both directions use this format: reading the cell text into a date editor and writing the picked
// date back, so a date that is not changed reads back the same.
const char *kDateFormat = "yyyy-MM-dd";

// A text editor with a "…" button at its right edge. The button takes no focus, so pressing it
// leaves the edit open until the grid ends it.
class EllipsisEdit : public QLineEdit {
public:
    explicit EllipsisEdit(QWidget *parent) : QLineEdit(parent), m_button(new QToolButton(this))
    {
        m_button->setObjectName(QStringLiteral("ellipsisButton"));
        m_button->setText(QStringLiteral("…"));
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->setCursor(Qt::ArrowCursor);
    }
    QToolButton *button() const { return m_button; }

protected:
    // The button is square, at most 22 px wide, and pinned to the right edge; the right text
    // margin keeps typed text from running under it. For example, a 30 px high editor gets a 22 px
    // button at x = width - 22.
    void resizeEvent(QResizeEvent *e) override
    {
        QLineEdit::resizeEvent(e);
        const int w = qMin(height(), 22);
        m_button->setGeometry(width() - w, 0, w, height());
        setTextMargins(0, 0, w, 0);
    }

private:
    QToolButton *m_button;
};

bool isKind(const QString &kind, const char *name) { return kind.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

// A date editor gives back its original cell text until its date has been changed. An unreadable
// date that setEditorData replaced with today therefore counts as unchanged when the edit closes.
QString editorText(QWidget *editor)
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return combo->currentText();
    if (auto *date = qobject_cast<QDateEdit *>(editor))
        return date->property("touched").toBool() ? date->date().toString(QLatin1String(kDateFormat))
                                                 : date->property("original").toString();
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    return QString();
}

} // namespace

TBillGridDelegate::TBillGridDelegate(TBillGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QColor TBillGridDelegate::readOnlyColor() { return QColor(233, 236, 237); }

QWidget *TBillGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    QWidget *editor = makeEditor(parent, option, index);
    m_grid->editorOpened(editor, index);
    return editor;
}

bool TBillGridDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A combo's open list keeps its own Enter, Up and Down.
        auto *combo = qobject_cast<QComboBox *>(editor);
        // While a combo's list is open, the grid does not see the key, so Enter picks from the
        // list rather than walking on.
        if (!(combo && combo->view()->isVisible()) && m_grid->editorKey(editor, key))
            return true;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

QWidget *TBillGridDelegate::makeEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const BillLinesModel *lines = m_grid->lines();
    const auto tc = lines->cols(index.column());
    // Returning null opens no editor, so these cells are never edited.
    if (!tc || lines->isReadOnlyColumn(index.column()))
        return nullptr;
    const QString kind = tc->FEDITORTYPE;
    if (isKind(kind, "edFloat")) {
        auto *e = new QLineEdit(parent);
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[-+]?[0-9,]*\\.?[0-9]*([eE][-+]?[0-9]*)?")), e));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return e;
    }
    if (isKind(kind, "edDateEdit")) {
        auto *e = new QDateEdit(parent);
        e->setDisplayFormat(QLatin1String(kDateFormat));
        e->setCalendarPopup(true);
        connect(e, &QDateEdit::dateChanged, e, [e] { e->setProperty("touched", true); });
        return e;
    }
    if (isKind(kind, "edEditBtn")) {
        auto *e = new EllipsisEdit(parent);
        const int column = index.column();
        // A click that comes after the grid has gone does nothing.
        QPointer<TBillGrid> grid(m_grid);
        connect(e->button(), &QToolButton::clicked, e, [grid, column, e] {
            if (grid)
                grid->ellipsisClicked(column, e);
        });
        return e;
    }
    if (isKind(kind, "edComboEdit")) {
        auto *e = new QComboBox(parent);
        e->setEditable(true);
        e->setInsertPolicy(QComboBox::NoInsert);
        const int row = index.row(), column = index.column();
        auto fill = [e, lines, row, column] {
            e->addItems(LineComboItems(*lines, row, column));
            e->view()->setMinimumWidth(e->view()->sizeHintForColumn(0) + 24);
        };
        // When the column's items need a read, they are filled later, inside a ReadAheadScope
        // holding the rows read for that query. The combo opens empty until then.
        if (const std::optional<QString> sql = LineComboRead(*lines, row, column)) {
            // The list's read goes off the window thread; keys typed meanwhile land in the editor.
            const KeepKeysWhileWaiting keys;
            QPointer<QComboBox> box(e);
            QPointer<const BillLinesModel> model(lines);
            ReadWaiting(m_grid, QStringLiteral("正在读取…"), *sql, [box, model, sql, fill](DataSet *rows) {
                // A failed read shows its text even if the editor has since closed.
                if (!rows) {
                    msg::showReadFailure();
                    return;
                }
                // If the editor or the lines model went while the read waited, the rows are
                // dropped.
                if (!box || !model)
                    return;
                const ReadAheadScope ahead({*sql}, {std::move(*rows)});
                fill();
            });
        } else {
            fill();
        }
        // Deferred to the next event-loop turn, so the list drops only after the editor is shown
        // in its cell.
        if (m_grid->editStartedByMouse())
            QTimer::singleShot(0, e, [e] { e->showPopup(); });
        return e;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TBillGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setEditText(text);
        return;
    }
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        const QDate d = QDate::fromString(text.trimmed(), QLatin1String(kDateFormat));
        date->setDate(d.isValid() ? d : QDate::currentDate());
        date->setProperty("original", text);
        // Reset after setDate, because setDate's dateChanged has just marked the editor as
        // touched.
        date->setProperty("touched", false);
        return;
    }
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(text);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TBillGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    Q_UNUSED(model);
    const QString typed = editorText(editor);
    // Compares against the model's edit text, so closing an untouched editor never reaches
    // commitCell.
    if (typed == index.data(Qt::EditRole).toString())
        return;   // an edit that changed nothing runs no validation
    m_grid->commitCell(index.row(), index.column(), typed);
}

void TBillGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Read-only columns get the fixed grey background whatever the style would paint.
    if (m_grid->lines()->isReadOnlyColumn(index.column()))
        option->backgroundBrush = readOnlyColor();
}

} // namespace tavrin
