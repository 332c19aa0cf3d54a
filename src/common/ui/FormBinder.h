#pragma once
// The fields of an edit dialog, each declared once: its widget, its column, its kind, whether it
// is required (with the refusal text), its length, its number rule and its uniqueness. The binder
// loads a row into the widgets, checks the entries in declaration order, and gives the values of an
// insert or of an update; an update carries only the columns whose entry differs from what was
// loaded, so a figure that an audit moved after the dialog opened (arrears, stock, a balance) is
// never written back unless the user changed it.
//
// Usage (in a dialog's constructor):
//   m_binder.text("FCSName", fname).required("请输入【商户名称】。")
//           .unique("商户名称【%1】已经使用，系统不允许有重复的商户名称存在，请重新输入！");
//   m_binder.text("FCSBianma", fbianma).unique("商户编号【%1】已经使用，...", Unique::SkipBlank);
//   m_binder.choice("FIfAdmin", cbtype, {{"普通用户", "0"}, {"系统管理员", "1"}});
//   m_binder.flag("FValid", cbvalid);
//   m_binder.number("FCINIQIANKUAN", edCINIQIANKUAN, "【初始应收款】输入错误！").insertOnly();
//   m_binder.delta("FCQIANKUAN", edCQIANKUAN, "【当前应收款】输入错误！", JinePattern())
//           .alsoMoves("FCINIQIANKUAN").when([this] { return rbcustomer->isChecked(); });
//   m_binder.derived("FCSNAME_JIANPIN", [this] { return jianpin(fname->text()); });
//   m_binder.rule(edpw1, [this] { return same ? QString() : QStringLiteral("两次输入的密码不相同…"); });
//   m_binder.text("FCSMemo", fmemo).separate();   // its own statement after the save
// Checks run in two rounds, each in declaration order: first the entries (required, number,
// rules), then the uniqueness counts against the server. A refusal names the widget to focus (its
// tab page is shown) and the text; a count that cannot be read refuses with the read-failure text.
#include "common/RecordSql.h"
#include "common/Decimal.h"
#include "platform/UiSeam.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace tavrin {

class DataSet;

enum class FieldKind {
    Text,      // the widget's text, trimmed
    Number,    // a number, strictly parsed; stored as its plain text
    Flag,      // a check box: on / off values
    Choice,    // a combo box whose shown items stand for stored values
    Delta,     // a number; an update moves the column (and alsoMoves columns) by the change
    Derived,   // computed from other entries (pinyin of a name); no widget, not loaded
    Custom,    // any widget through a getter and a setter (radio buttons)
    Rule,      // a check without a column
};

enum class Unique { Always, SkipBlank };

struct FormRefusal {
    QPointer<QWidget> focus;
    QString text;
    ui::Icon icon = ui::Icon::Information;
};

class FormField {
public:
    // ---- Declaration ----
    // A blank entry is refused with this text.
    FormField &required(const QString &refusal);
    // Number and Delta: whether a blank entry counts as 0 (the default) or is refused.
    FormField &blank(EmptyText empty);
    // The widget takes at most n characters.
    FormField &maxLength(int n);
    // No other row may hold the same value: "%1" in the text stands for the value. The comparison
    // is IfNull(column,"")=value unless matchOn() gives another expression.
    FormField &unique(const QString &refusal, Unique when = Unique::Always);
    // The uniqueness compares this SQL expression over the table's columns with this value
    // (for example Upper(FUserName) with the upper-case name, or name || "-" || spec).
    FormField &matchOn(const QString &expression, std::function<QString()> value = {});
    // A check after the field's own: a non-empty text refuses (focus on this field's widget).
    FormField &check(std::function<QString()> refusal, ui::Icon icon = ui::Icon::Information);
    // The field counts (is checked and written) only while this holds.
    FormField &when(std::function<bool()> active);
    // Written by the insert only / loaded and shown only, never written.
    FormField &insertOnly();
    FormField &loadOnly();
    // Not loaded from the row (a password box that shows a note instead).
    FormField &noLoad();
    // Written by a statement of its own after a successful save; its failure is not reported.
    FormField &separate();
    // Delta: another column moved by the same change on update.
    FormField &alsoMoves(const QString &column);
    // The stored form of the entry (Text kind): e.g. a cipher of a password.
    FormField &storeAs(std::function<QString(const QString &)> convert);
    // Choice: the item shown for a stored value that matches none (-1 leaves the combo as it is).
    FormField &otherwise(int index);

    // ---- State ----
    const QString &column() const { return m_column; }
    FieldKind kind() const { return m_kind; }
    QWidget *widget() const { return m_widget; }
    bool active() const { return !m_when || m_when(); }
    // The entry as it would be stored (trimmed text, "1"/"0", the number's plain text...).
    QString value() const;
    void setValue(const QString &stored);

private:
    friend class FormBinder;
    std::optional<Decimal> number() const;

    QString m_column;
    FieldKind m_kind = FieldKind::Text;
    QPointer<QWidget> m_widget;
    QString m_required;
    EmptyText m_blank = EmptyText::IsZero;
    QString m_invalid;           // Number / Delta: the refusal of an entry that is no number
    QString m_pattern;           // Delta: the format of the change
    QString m_unique;
    Unique m_uniqueWhen = Unique::Always;
    QString m_matchExpression;
    std::function<QString()> m_matchValue;
    std::function<QString()> m_check;
    ui::Icon m_checkIcon = ui::Icon::Information;
    std::function<bool()> m_when;
    std::function<QString()> m_compute;                   // Derived / Custom getter
    std::function<void(const QString &)> m_set;           // Custom setter
    std::function<QString(const QString &)> m_storeAs;
    QList<QPair<QString, QString>> m_items;               // Choice: shown, stored
    QString m_on = QStringLiteral("1"), m_off = QStringLiteral("0");
    QStringList m_alsoMoves;
    int m_otherwise = -1;
    bool m_insertOnly = false, m_loadOnly = false, m_noLoad = false, m_separate = false;
};

class FormBinder {
public:
    FormBinder(const QString &table, const QString &keyColumn);

    const QString &table() const { return m_table; }
    const QString &keyColumn() const { return m_keyColumn; }

    // ---- Declaration, in the order of the checks ----
    // QLineEdit, QPlainTextEdit, QTextEdit or a QComboBox (its current text).
    FormField &text(const QString &column, QWidget *widget);
    FormField &number(const QString &column, QLineEdit *widget, const QString &invalid);
    FormField &flag(const QString &column, QCheckBox *box, const QString &on = QStringLiteral("1"),
                    const QString &off = QStringLiteral("0"));
    FormField &choice(const QString &column, QComboBox *combo, const QList<QPair<QString, QString>> &items);
    // pattern: the display pattern the change is rounded to (e.g. JinePattern()); empty keeps it exact.
    FormField &delta(const QString &column, QLineEdit *widget, const QString &invalid, const QString &pattern = QString());
    FormField &derived(const QString &column, std::function<QString()> compute);
    // A field of any widget through two functions (radio buttons, pictures of a choice).
    FormField &custom(const QString &column, QWidget *focus, std::function<QString()> get,
                      std::function<void(const QString &)> set);
    // A check of its own in the order: a non-empty text refuses, focus on the widget.
    FormField &rule(QWidget *focus, std::function<QString()> refusal, ui::Icon icon = ui::Icon::Information);

    FormField *field(const QString &column);

    // ---- Load ----
    // Every loaded field takes its column of the current row, then the entries are kept as the
    // loaded state. markLoaded() keeps the current entries (a new row, after the mode is set).
    void load(const DataSet &row);
    void markLoaded();
    bool changed(const QString &column) const;

    // ---- Checks ----
    // The first refusal, or none. key: the row's id ("0" for a new row), excluded from the counts.
    std::optional<FormRefusal> validate(const QString &key) const;
    // The reads validate(key) makes (the uniqueness counts), so that a caller can read them ahead
    // off the window thread (ReadAheadScope).
    QStringList validationReads(const QString &key) const;
    // Shows a refusal: the widget's tab page, the box, then the focus.
    static void show(const FormRefusal &refusal);
    // Brings the widget's tab page to the front and focuses the widget.
    static void reveal(QWidget *widget);
    // The widget of the first declared field.
    QWidget *firstWidget() const;
    // The widgets of the declared fields, in declaration order.
    QList<QWidget *> widgets() const;

    // ---- Statements ----
    // forced: values that replace the entries of these columns (a rule the dialog enforces).
    QList<recordsql::ColumnValue> insertValues(const QHash<QString, QString> &forced = {}) const;
    // The changed fields: Literal values, Delta fields (and the columns they also move) as the
    // change since the load. A change that rounds to 0 is no change.
    QList<recordsql::ColumnValue> updateValues(const QHash<QString, QString> &forced = {}) const;
    // The separate statements of a saved row: on insert every separate field, on update the changed ones.
    QStringList separateStatements(const QString &key, bool inserted) const;

private:
    QString loadedValue(const FormField &f) const;
    bool differs(const FormField &f, const QString &now) const;
    FormField &add(FieldKind kind, const QString &column, QWidget *widget);
    std::optional<QString> uniqueCountSql(const FormField &f, const QString &key, const QString &value) const;
    // The value a field's uniqueness is checked for; none when the field is not checked now.
    static std::optional<QString> checkedUniqueValue(const FormField &f);

    QString m_table, m_keyColumn;
    std::deque<FormField> m_fields;   // stable addresses for the fluent declarations
    QHash<const FormField *, QString> m_loaded;
};

} // namespace tavrin
