/*
 * Builds the foot row of a goods document: four right-aligned boxes with captions, the rate and
 * discounted-total ones shown only when the grid's policy has a header discount. The grid's
 * linesChanged signal drives refresh, which reads the boxes into a BillTotalsText, lets
 * RefreshLineTotals update it from the lines and writes it back. Leaving the rate box or the
 * discounted-total box trims the boxes, checks the number and applies the header discount from
 * that box. m_editState decides whether an exit step acts at all, and m_saving, set by SaveScope,
 * decides whether a bad number is reported here or left to the save.
 */
#include "common/ui/bill/TBillTotals.h"
#include "common/Decimal.h"
#include "common/Messages.h"
#include "common/bill/BillLinePolicy.h"
#include "common/ui/ExitStep.h"
#include "common/ui/bill/TBillGrid.h"
#include "platform/UiSeam.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace tavrin {

namespace {

// The label is the box's buddy, so its mnemonic focuses the box; the optional out-parameter hands
// the label back so the constructor can hide it later.
QLineEdit *box(QWidget *parent, const char *name, QHBoxLayout *row, const QString &caption, QLabel **label = nullptr)
{
    auto *l = new QLabel(caption, parent);
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setMaximumWidth(120);
    l->setBuddy(e);
    row->addWidget(l);
    row->addWidget(e);
    if (label)
        *label = l;
    return e;
}

// The focus goes back into a box once the focus move that ran its exit step has ended.
void refocus(QLineEdit *box)
{
    // With the box as context, the queued call is dropped if the box is destroyed first.
    QTimer::singleShot(0, box, [box] { box->setFocus(); });
}

} // namespace

TBillTotals::TBillTotals(TBillGrid *grid, QWidget *parent) : QWidget(parent), m_grid(grid)
{
    setObjectName(QStringLiteral("apbottom"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    edhjqty = box(this, "edhjqty", row, QStringLiteral("合计数量:"));
    edhjje = box(this, "edhjje", row, QStringLiteral("合计金额:"));
    edtitlezhekoulv = box(this, "edtitlezhekoulv", row, QStringLiteral("折扣率:"), &m_rateLabel);
    m_percentLabel = new QLabel(QStringLiteral("%"), this);
    row->addWidget(m_percentLabel);
    edysje = box(this, "edysje", row, QStringLiteral("折后金额:"), &m_discountedLabel);
    row->addStretch(1);
    edhjqty->setReadOnly(true);
    edhjje->setReadOnly(true);

    // Without a grid or policy the discount widgets stay hidden.
    const bool discount = m_grid && m_grid->policy() && m_grid->policy()->headerDiscount;
    for (QWidget *w : {static_cast<QWidget *>(m_rateLabel), static_cast<QWidget *>(edtitlezhekoulv),
                       static_cast<QWidget *>(m_percentLabel), static_cast<QWidget *>(m_discountedLabel),
                       static_cast<QWidget *>(edysje)})
        w->setVisible(discount);

    OnExitWithinWindow(edtitlezhekoulv, [this] { edtitlezhekoulvExit(); });
    OnExitWithinWindow(edysje, [this] { edysjeExit(); });
    if (m_grid)
        connect(m_grid, &TBillGrid::linesChanged, this, &TBillTotals::refresh);
    // Starts as a new document in view state, so writability comes from the policy alone.
    reset();
    setEditState(false);
}

BillTotalsText TBillTotals::texts() const
{
    BillTotalsText t;
    t.qty = edhjqty->text();
    t.amount = edhjje->text();
    t.rate = edtitlezhekoulv->text();
    t.discounted = edysje->text();
    return t;
}

void TBillTotals::setTexts(const BillTotalsText &t)
{
    edhjqty->setText(t.qty);
    edhjje->setText(t.amount);
    edtitlezhekoulv->setText(t.rate);
    edysje->setText(t.discounted);
}

void TBillTotals::reset() { setTexts(EmptyLineTotals()); }

QString TBillTotals::rateText(const QString &rate)
{
    const auto d = Decimal::parse(rate);   // an empty rate reads as 0, as a loaded one always did
    if (!d)
        return rate;
    QString t = d->format(QStringLiteral("0.00########"));
    return t.isEmpty() ? rate : t;
}

void TBillTotals::setEditState(bool on)
{
    m_editState = on;
    // Writable in view state only lets the user type; exitAllowed still requires m_editState, so
    // leaving the box then recomputes nothing.
    const bool writable = on || (m_grid && m_grid->policy() && m_grid->policy()->discountWritableInView);
    edtitlezhekoulv->setReadOnly(!writable);
    edysje->setReadOnly(!writable);
}

void TBillTotals::refresh()
{
    if (!m_grid)
        return;
    BillTotalsText t = texts();
    RefreshLineTotals(*m_grid->lines(), t, m_grid->entryContext());
    setTexts(t);
}

bool TBillTotals::exitAllowed(const QLineEdit *b) const
{
    return m_grid && m_grid->policy() && m_grid->policy()->headerDiscount && m_editState && !b->isReadOnly();
}

void TBillTotals::trimBoxes()
{
    for (QLineEdit *e : {edysje, edhjje, edtitlezhekoulv})
        e->setText(e->text().trimmed());
}

void TBillTotals::applyDiscount(int mode)
{
    BillTotalsText t = texts();
    // The plain sums are taken first, so the discount is applied to the current lines' amount
    // rather than to stale box texts.
    SumLineTotals(*m_grid->lines(), t);
    ApplyHeaderDiscount(*m_grid->lines(), t, mode, m_grid->entryContext().params);
    setTexts(t);
}

void TBillTotals::edtitlezhekoulvExit()
{
    if (!exitAllowed(edtitlezhekoulv))
        return;
    trimBoxes();
    // An empty rate reads as no discount, e.g. a cleared box becomes "100.00".
    if (edtitlezhekoulv->text().isEmpty())
        edtitlezhekoulv->setText(QStringLiteral("100.00"));
    if (!Decimal::parse(edtitlezhekoulv->text(), EmptyText::IsError)) {
        // The error text stays in the box for the save's own check, with no message and no refocus
        // here.
        if (m_saving)
            return;   // the save refuses it itself
        ui::information(msg::caption(), QStringLiteral("【折扣率】录入错误！"));
        refocus(edtitlezhekoulv);
        return;
    }
    // Mode 2 works out the discounted total from the rate; edysjeExit uses mode 1 for the reverse.
    applyDiscount(2);
}

void TBillTotals::edysjeExit()
{
    // Only a discounted total the user changed sets the rate: passing through the box (Tab from the
    // rate box) must not work the rate out again from the rounded total.
    if (!exitAllowed(edysje) || !edysje->isModified())
        return;
    trimBoxes();
    // An empty discounted total means no discount: it takes the total amount's text.
    if (edysje->text().isEmpty())
        edysje->setText(edhjje->text());
    if (!Decimal::parse(edysje->text(), EmptyText::IsError)) {
        if (m_saving)
            return;   // the save refuses it itself (the text stays marked as the user's)
        ui::information(msg::caption(), QStringLiteral("【折后金额】录入错误！"));
        edysje->setModified(true);   // still the user's text: leaving the box again checks it again
        refocus(edysje);
        return;
    }
    applyDiscount(1);
}

} // namespace tavrin
