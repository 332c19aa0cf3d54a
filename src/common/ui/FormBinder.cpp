/*
 * Binds the columns of one table row to the widgets of an edit dialog. Each FormField is set up by
 * chained calls that say how it is checked, loaded and written. FormBinder keeps the fields in
 * declaration order. load() fills the widgets from a row, and markLoaded() then records every
 * column's value, which differs(), changed(), updateValues() and separateStatements() compare
 * against. validate() runs the checks that read nothing first, then the uniqueness counts;
 * validationReads() lists the same counts, so they can be read ahead in one call.
 */
#include "common/ui/FormBinder.h"

#include "common/Messages.h"
#include "common/uniPublic.h"
#include "server/DataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

namespace tavrin {

// ---- FormField -----------------------------------------------------------------------------------

FormField &FormField::required(const QString &refusal)
{
    // The refusal text is also the switch: an empty text leaves the field optional, since
    // validate() tests it with isEmpty().
    m_required = refusal;
    return *this;
}

// Passed to Decimal::parse by number(), it decides how an empty box parses for Number and Delta
// fields.
FormField &FormField::blank(EmptyText empty)
{
    m_blank = empty;
    return *this;
}

FormField &FormField::maxLength(int n)
{
    // Only a line edit or an editable combo takes a limit; for any other widget this call changes
    // nothing.
    if (auto *e = qobject_cast<QLineEdit *>(m_widget.data()))
        e->setMaxLength(n);
    else if (auto *c = qobject_cast<QComboBox *>(m_widget.data()); c && c->lineEdit())
        c->lineEdit()->setMaxLength(n);
    return *this;
}

// A "%1" in the refusal is replaced by the duplicate value. Unique::SkipBlank leaves blank values
// unchecked.
FormField &FormField::unique(const QString &refusal, Unique when)
{
    m_unique = refusal;
    m_uniqueWhen = when;
    return *this;
}

// Replaces both the default IfNull(column,"") expression and the field's value in the uniqueness
// count.
FormField &FormField::matchOn(const QString &expression, std::function<QString()> value)
{
    m_matchExpression = expression;
    m_matchValue = std::move(value);
    return *this;
}

// The function returns an empty text when the entry is acceptable. It runs after the required and
// number checks of the same field.
FormField &FormField::check(std::function<QString()> refusal, ui::Icon icon)
{
    m_check = std::move(refusal);
    m_checkIcon = icon;
    return *this;
}

// Fields whose active() is false are skipped by the checks and by every statement list below.
FormField &FormField::when(std::function<bool()> active)
{
    m_when = std::move(active);
    return *this;
}

// Written in a new row but left out of updateValues(), so an edit never changes it.
FormField &FormField::insertOnly()
{
    m_insertOnly = true;
    return *this;
}

// Shown from the row but never written, neither in an insert nor in an update.
FormField &FormField::loadOnly()
{
    m_loadOnly = true;
    return *this;
}

// load() leaves the widget as it is, but the field is still written.
FormField &FormField::noLoad()
{
    m_noLoad = true;
    return *this;
}

// Kept out of the insert and update lists; separateStatements() writes it as a one-column update
// of its own.
FormField &FormField::separate()
{
    m_separate = true;
    return *this;
}

// Only Delta fields use these columns: each one gets the same change as the field's own column.
FormField &FormField::alsoMoves(const QString &column)
{
    m_alsoMoves << column;
    return *this;
}

// Applied only to Text fields, to the trimmed text.
FormField &FormField::storeAs(std::function<QString(const QString &)> convert)
{
    m_storeAs = std::move(convert);
    return *this;
}

// The combo index used when a stored value matches no item; a negative index leaves the combo as
// it is.
FormField &FormField::otherwise(int index)
{
    m_otherwise = index;
    return *this;
}

namespace {

// Only these four widget types have text. Anything else, a check box or a widget already gone,
// gives an empty string.
QString widgetText(const QWidget *w)
{
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (auto *p = qobject_cast<const QPlainTextEdit *>(w))
        return p->toPlainText();
    if (auto *t = qobject_cast<const QTextEdit *>(w))
        return t->toPlainText();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    return QString();
}

void setWidgetText(QWidget *w, const QString &text)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        p->setPlainText(text);
    else if (auto *t = qobject_cast<QTextEdit *>(w))
        t->setPlainText(text);
    else if (auto *c = qobject_cast<QComboBox *>(w))
        c->setCurrentText(text);
}

} // namespace

// The raw widget text is parsed, and m_blank tells the parser what an empty box means.
std::optional<Decimal> FormField::number() const
{
    return Decimal::parse(widgetText(m_widget), m_blank);
}

QString FormField::value() const
{
    // Gives the text that is stored for each kind of field.
    switch (m_kind) {
    case FieldKind::Text: {
        const QString t = widgetText(m_widget).trimmed();
        return m_storeAs ? m_storeAs(t) : t;
    }
    case FieldKind::Number:
    case FieldKind::Delta: {
        const auto n = number();
        // Text that does not parse is returned trimmed as it stands; validate() refuses it before
        // any write.
        return n ? n->toString() : widgetText(m_widget).trimmed();
    }
    case FieldKind::Flag: {
        const auto *box = qobject_cast<const QCheckBox *>(m_widget.data());
        // For example flag("F", box, "1", "0") gives "1" when the box is checked and "0" when it
        // is not, or when the widget is no check box.
        return box && box->isChecked() ? m_on : m_off;
    }
    case FieldKind::Choice: {
        const auto *combo = qobject_cast<const QComboBox *>(m_widget.data());
        if (!combo || combo->currentIndex() < 0)
            return QString();
        // The first item whose display text equals the combo's text gives the stored value. With
        // items {("Yes","1"),("No","0")}, showing "No" gives "0".
        for (const auto &item : m_items)
            if (item.first == combo->currentText())
                return item.second;
        return QString();
    }
    case FieldKind::Derived:
    case FieldKind::Custom:
        return m_compute ? m_compute() : QString();
    // A rule has no column and stores nothing.
    case FieldKind::Rule:
        return QString();
    }
    return QString();
}

void FormField::setValue(const QString &stored)
{
    switch (m_kind) {
    case FieldKind::Text:
    case FieldKind::Number:
    case FieldKind::Delta:
        setWidgetText(m_widget, stored);
        break;
    case FieldKind::Flag:
        if (auto *box = qobject_cast<QCheckBox *>(m_widget.data()))
            box->setChecked(stored.trimmed() == m_on);
        break;
    case FieldKind::Choice:
        if (auto *combo = qobject_cast<QComboBox *>(m_widget.data())) {
            for (const auto &item : m_items) {
                // The first item with this stored value is selected by its display text. If the
                // combo lacks that text, findText gives -1 and the selection is cleared.
                if (item.second == stored.trimmed()) {
                    combo->setCurrentIndex(combo->findText(item.first));
                    return;
                }
            }
            if (m_otherwise >= 0)
                combo->setCurrentIndex(m_otherwise);
        }
        break;
    case FieldKind::Custom:
        if (m_set)
            m_set(stored);
        break;
    case FieldKind::Derived:
    // Derived values and rules have nothing to show.
    case FieldKind::Rule:
        break;
    }
}

// ---- FormBinder ----------------------------------------------------------------------------------

FormBinder::FormBinder(const QString &table, const QString &keyColumn) : m_table(table), m_keyColumn(keyColumn) {}

// Fields are appended in declaration order, which is the order of the checks, the insert columns
// and firstWidget(). The returned reference allows chained calls.
FormField &FormBinder::add(FieldKind kind, const QString &column, QWidget *widget)
{
    FormField &f = m_fields.emplace_back();
    f.m_kind = kind;
    f.m_column = column;
    f.m_widget = widget;
    return f;
}

FormField &FormBinder::text(const QString &column, QWidget *widget)
{
    return add(FieldKind::Text, column, widget);
}

FormField &FormBinder::number(const QString &column, QLineEdit *widget, const QString &invalid)
{
    FormField &f = add(FieldKind::Number, column, widget);
    f.m_invalid = invalid;
    return f;
}

FormField &FormBinder::flag(const QString &column, QCheckBox *box, const QString &on, const QString &off)
{
    FormField &f = add(FieldKind::Flag, column, box);
    f.m_on = on;
    f.m_off = off;
    return f;
}

FormField &FormBinder::choice(const QString &column, QComboBox *combo, const QList<QPair<QString, QString>> &items)
{
    FormField &f = add(FieldKind::Choice, column, combo);
    f.m_items = items;
    return f;
}

FormField &FormBinder::delta(const QString &column, QLineEdit *widget, const QString &invalid, const QString &pattern)
{
    FormField &f = add(FieldKind::Delta, column, widget);
    f.m_invalid = invalid;
    f.m_pattern = pattern;
    return f;
}

FormField &FormBinder::derived(const QString &column, std::function<QString()> compute)
{
    FormField &f = add(FieldKind::Derived, column, nullptr);
    f.m_compute = std::move(compute);
    return f;
}

FormField &FormBinder::custom(const QString &column, QWidget *focus, std::function<QString()> get,
                              std::function<void(const QString &)> set)
{
    FormField &f = add(FieldKind::Custom, column, focus);
    f.m_compute = std::move(get);
    f.m_set = std::move(set);
    return f;
}

FormField &FormBinder::rule(QWidget *focus, std::function<QString()> refusal, ui::Icon icon)
{
    FormField &f = add(FieldKind::Rule, QString(), focus);
    f.m_check = std::move(refusal);
    f.m_checkIcon = icon;
    return f;
}

// The first field whose column matches, ignoring case; columnless fields never match; nullptr when
// none does.
FormField *FormBinder::field(const QString &column)
{
    for (FormField &f : m_fields)
        if (!f.m_column.isEmpty() && f.m_column.compare(column, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

void FormBinder::load(const DataSet &row)
{
    for (FormField &f : m_fields) {
        // Columns missing from the row leave their widgets untouched. The snapshot is taken
        // afterwards, so the loaded values become the baseline.
        if (f.m_column.isEmpty() || f.m_noLoad || !row.hasField(f.m_column))
            continue;
        f.setValue(row.text(f.m_column));
    }
    markLoaded();
}

void FormBinder::markLoaded()
{
    // Each column's value() is recorded under the field's address. Before this runs, differs()
    // treats every field as changed.
    m_loaded.clear();
    for (const FormField &f : m_fields)
        if (!f.m_column.isEmpty())
            m_loaded.insert(&f, f.value());
}

QString FormBinder::loadedValue(const FormField &f) const
{
    return m_loaded.value(&f);
}

bool FormBinder::differs(const FormField &f, const QString &now) const
{
    const auto it = m_loaded.constFind(&f);
    // A field with no recorded value counts as changed.
    if (it == m_loaded.constEnd())
        return true;
    // Numbers compare by value, so "1.50" against "1.5" is no change. If either side fails to
    // parse, the texts are compared.
    if (f.m_kind == FieldKind::Number || f.m_kind == FieldKind::Delta) {
        const auto a = Decimal::parse(now, EmptyText::IsError), b = Decimal::parse(*it, EmptyText::IsError);
        if (a && b)
            return *a != *b;
    }
    return now != *it;
}

bool FormBinder::changed(const QString &column) const
{
    // The first field with the column decides; when there is none, false.
    for (const FormField &f : m_fields)
        if (f.m_column.compare(column, Qt::CaseInsensitive) == 0)
            return differs(f, f.value());
    return false;
}

std::optional<QString> FormBinder::uniqueCountSql(const FormField &f, const QString &key, const QString &value) const
{
    // By default IfNull makes a NULL column count as an empty text, so a blank value matches rows
    // holding NULL.
    const QString expression = f.m_matchExpression.isEmpty()
        ? QStringLiteral("IfNull(") + f.m_column + QStringLiteral(",\"\")")
        : f.m_matchExpression;
    return recordsql::UniqueCountSql(m_table, m_keyColumn, key, expression, value);
}

QStringList FormBinder::validationReads(const QString &key) const
{
    // The same counts validate() makes in its second pass, in field order, so a caller can read
    // them ahead.
    QStringList reads;
    for (const FormField &f : m_fields) {
        const std::optional<QString> value = checkedUniqueValue(f);
        if (!value)
            continue;
        if (const auto sql = uniqueCountSql(f, key, *value))
            reads << *sql;
    }
    return reads;
}

std::optional<QString> FormBinder::checkedUniqueValue(const FormField &f)
{
    // No value for inactive fields or fields without a uniqueness rule, and with SkipBlank none
    // for a blank value either.
    if (!f.active() || f.m_unique.isEmpty())
        return std::nullopt;
    QString value = f.m_matchValue ? f.m_matchValue() : f.value();
    if (f.m_uniqueWhen == Unique::SkipBlank && value.trimmed().isEmpty())
        return std::nullopt;
    return value;
}

std::optional<FormRefusal> FormBinder::validate(const QString &key) const
{
    auto refuse = [](const FormField &f, const QString &text, ui::Icon icon = ui::Icon::Information) {
        return std::optional<FormRefusal>(FormRefusal{f.m_widget, text, icon});
    };
    // First pass: checks that read nothing, field by field; the first refusal ends validation.
    for (const FormField &f : m_fields) {
        if (!f.active())
            continue;
        if (f.m_kind == FieldKind::Rule) {
            const QString text = f.m_check ? f.m_check() : QString();
            if (!text.isEmpty())
                return refuse(f, text, f.m_checkIcon);
            continue;
        }
        if (!f.m_required.isEmpty()) {
            // For typed kinds blankness is judged on the raw widget text, before storeAs; for the
            // other kinds the stored value counts, so a choice matching no item is refused as
            // blank.
            const bool entered = f.m_kind == FieldKind::Text || f.m_kind == FieldKind::Number
                || f.m_kind == FieldKind::Delta;
            const bool blank = entered ? widgetText(f.m_widget).trimmed().isEmpty() : f.value().trimmed().isEmpty();
            if (blank)
                return refuse(f, f.m_required);
        }
        // A Number or Delta field must parse even when it is not required; whether an empty box
        // passes depends on its blank setting.
        if ((f.m_kind == FieldKind::Number || f.m_kind == FieldKind::Delta) && !f.number())
            return refuse(f, f.m_invalid);
        if (f.m_check) {
            const QString text = f.m_check();
            if (!text.isEmpty())
                return refuse(f, text, f.m_checkIcon);
        }
    }
    // Second pass, only once every local check has passed: each count may read from the server,
    // and a failed read refuses with the read-failure text.
    for (const FormField &f : m_fields) {
        const std::optional<QString> value = checkedUniqueValue(f);
        if (!value)
            continue;
        const auto sql = uniqueCountSql(f, key, *value);
        const auto count = sql ? CountForDecision(*sql) : std::nullopt;
        if (!count)
            return refuse(f, msg::kReadFailed);
        // For example the refusal "Code %1 exists" with the value "A01" reads "Code A01 exists".
        if (*count > 0)
            return refuse(f, QString(f.m_unique).replace(QStringLiteral("%1"), *value));
    }
    return std::nullopt;
}

namespace {

void showPage(QWidget *widget)
{
    // Walks up from the widget. Each ancestor that sits in a tab widget's page stack becomes the
    // current page, so nested tabs all turn to it.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        if (auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr)
            tabs->setCurrentWidget(w);
    }
}

} // namespace

void FormBinder::reveal(QWidget *widget)
{
    showPage(widget);
    if (widget)
        widget->setFocus();
}

QWidget *FormBinder::firstWidget() const
{
    // The first declared field whose widget still exists.
    for (const FormField &f : m_fields)
        if (f.m_widget)
            return f.m_widget;
    return nullptr;
}

void FormBinder::show(const FormRefusal &refusal)
{
    // The tab page that holds the widget comes to the front first.
    showPage(refusal.focus);
    switch (refusal.icon) {
    case ui::Icon::Critical:
        ui::error(msg::caption(), refusal.text);
        break;
    case ui::Icon::Warning:
        ui::warning(msg::caption(), refusal.text);
        break;
    default:
        ui::information(msg::caption(), refusal.text);
        break;
    }
    // The focus goes to the widget only after the box is closed.
    if (refusal.focus)
        refusal.focus->setFocus();
}

QList<recordsql::ColumnValue> FormBinder::insertValues(const QHash<QString, QString> &forced) const
{
    QList<recordsql::ColumnValue> out;
    for (const FormField &f : m_fields) {
        // Columnless, inactive, load-only and separate fields are not inserted; a forced value
        // replaces the entry of its column.
        if (f.m_column.isEmpty() || !f.active() || f.m_loadOnly || f.m_separate)
            continue;
        out << recordsql::ColumnValue{f.m_column, forced.value(f.m_column, f.value())};
    }
    return out;
}

QList<recordsql::ColumnValue> FormBinder::updateValues(const QHash<QString, QString> &forced) const
{
    QList<recordsql::ColumnValue> out;
    for (const FormField &f : m_fields) {
        if (f.m_column.isEmpty() || !f.active() || f.m_loadOnly || f.m_insertOnly || f.m_separate)
            continue;
        // A delta field writes the change, not the value. Loaded 10 and now 12.5 writes +2.5 to
        // the column and to each alsoMoves column; a side that does not parse, or a zero change,
        // writes nothing.
        if (f.m_kind == FieldKind::Delta) {
            const auto now = f.number();
            const auto was = Decimal::parse(loadedValue(f));
            if (!now || !was)
                continue;
            Decimal change = *now - *was;
            if (!f.m_pattern.isEmpty()) {
                // The change is rounded to the field's display pattern, so the amount written is
                // the one the pattern shows.
                if (const auto shown = Decimal::parse(change.format(f.m_pattern), EmptyText::IsError))
                    change = *shown;
            }
            if (change.isZero())
                continue;
            for (const QString &column : QStringList{f.m_column} + f.m_alsoMoves)
                out << recordsql::ColumnValue{column, change.toString(), recordsql::ColumnValue::Delta, f.m_pattern};
            continue;
        }
        // A forced value is compared too: one equal to the loaded value is not written.
        const QString now = forced.value(f.m_column, f.value());
        if (differs(f, now))
            out << recordsql::ColumnValue{f.m_column, now};
    }
    return out;
}

QList<QWidget *> FormBinder::widgets() const
{
    QList<QWidget *> out;
    // Each widget is listed once, even when several fields share it.
    for (const FormField &f : m_fields)
        if (QWidget *w = f.widget(); w && !out.contains(w))
            out << w;
    return out;
}

QStringList FormBinder::separateStatements(const QString &key, bool inserted) const
{
    QStringList out;
    for (const FormField &f : m_fields) {
        if (!f.m_separate || f.m_column.isEmpty() || !f.active())
            continue;
        const QString now = f.value();
        // In a new row every separate field is written; in an edit only the ones that changed. An
        // update that cannot be composed is dropped.
        if (!inserted && !differs(f, now))
            continue;
        if (const auto sql = recordsql::UpdateSql(m_table, {recordsql::ColumnValue{f.m_column, now}}, m_keyColumn, key))
            out << *sql;
    }
    return out;
}

} // namespace tavrin
