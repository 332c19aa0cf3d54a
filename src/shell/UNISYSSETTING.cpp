/*
 * The system settings dialog. Its parameter pages are built from the SysParaKeys() table, each key
 * naming its page, place in the form, kind and control object name, and every later step finds a
 * control again by that name (controlOf). On first showing FormShow puts each key's value from
 * gSysParas into its control through showParameter, remembering what was shown in m_shownValues,
 * and reads the company row and the bill kinds off the window thread. Saving runs runChecks, reads
 * every control back through parameterOf, sends the statements as one batch and, in the batch's
 * callback, copies the values into gSysParas, sets l_IFOK and accepts. Database tidying runs on
 * m_vacuum; editing a bill kind opens TfrmBillInfoEdit and reloads the grid.
 */
#include "shell/UNISYSSETTING.h"

#include "common/AuditEffects.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/SysParams.h"
#include "common/ui/FormKit.h"
#include "common/ui/LongCall.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/uniLoader.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "shell/AdminSql.h"
#include "shell/ShellWidgets.h"
#include "shell/uniBillInfoEdit.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace tavrin {


namespace {

// The up-down arrows beside a text box: a spin box that shows only its arrows (the number is in
// the text box) and steps from the number the box holds.
class UpDown : public QSpinBox {
public:
    // The spin box's own text is hidden so only its arrows show; its width is the style's up-arrow
    // width plus 2, at least 16 px, and it takes no focus so typing stays in the text box.
    UpDown(QLineEdit *buddy, QWidget *parent) : QSpinBox(parent), m_buddy(buddy)
    {
        lineEdit()->hide();
        QStyleOptionSpinBox opt;
        initStyleOption(&opt);
        const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, this);
        setFixedWidth(qMax(16, up.width() + 2));
        setFocusPolicy(Qt::NoFocus);
    }
    void stepBy(int steps) override
    {
        // Before stepping, the value is taken from the text box so the typed number is the base:
        // text "7" and one step up gives 8. The signal is blocked so this sync does not write back
        // into the text; setValue clamps to the range, and text that is not an integer leaves the
        // last value as the base.
        if (const auto v = ParseInt32(m_buddy->text().trimmed())) {
            const QSignalBlocker block(this);
            setValue(*v);
        }
        QSpinBox::stepBy(steps);
    }

private:
    QLineEdit *m_buddy;
};

void selectText(QComboBox *c, const QString &text)
{
    // findText gives -1 when no item matches the trimmed text, which leaves the combo with nothing
    // selected.
    c->setCurrentIndex(c->findText(text.trimmed()));
}

} // namespace

QString TFRMSYSSETTING::PrecisionSample(const QString &pattern)
{
    // The pattern is tried on 1234.56; thousands separators are removed and the rest must parse as
    // a number. If the pattern formats to "1,234.56", the check parses "1234.56" and the sample is
    // returned; a pattern whose output does not parse gives an empty string, which callers treat
    // as invalid.
    const QString sample = FormatFloat(pattern.trimmed(), 1234.56);
    QString bare = sample;
    bare.remove(QLatin1Char(','));
    if (!ParseNumber(bare, EmptyText::IsError))
        return QString();
    return sample;
}

TFRMSYSSETTING::TFRMSYSSETTING(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FRMSYSSETTING"));
    setWindowTitle(QStringLiteral("系统设置"));
    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    // refuse() selects tab int(page) for a key, so the order of the tabs added here must stay in
    // step with the SysParaPage numbering.
    for (const auto &[which, title] : {std::pair{SysParaPage::Basic, "基本参数"}, std::pair{SysParaPage::Bill, "单据参数"}}) {
        auto *page = new QWidget;
        addParameters(page, new QFormLayout(page), which);
        pc->addTab(page, QString::fromUtf8(title));
    }
    pc->addTab(buildNumberPage(), QStringLiteral("单据编号"));
    pc->addTab(buildCompanyPage(), QStringLiteral("公司信息"));

    btnsave = new QPushButton(QStringLiteral("确定(&Y)"), this);
    btnsave->setObjectName(QStringLiteral("btnsave"));
    btnclose = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    btnvacuumdatabase = new QPushButton(QStringLiteral("整理数据库"), this);
    btnvacuumdatabase->setObjectName(QStringLiteral("btnvacuumdatabase"));
    btnprintregister = new QPushButton(QStringLiteral("重新注册打印控件"), this);
    btnprintregister->setObjectName(QStringLiteral("btnprintregister"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnvacuumdatabase);
    buttons->addWidget(btnprintregister);
    buttons->addStretch();
    buttons->addWidget(btnsave);
    buttons->addWidget(btnclose);
    // With auto-default off, Enter in a field does not press whichever button last had focus.
    for (QPushButton *b : {btnsave, btnclose, btnvacuumdatabase, btnprintregister})
        b->setAutoDefault(false);
    auto *box = new QVBoxLayout(this);
    box->addWidget(pc);
    box->addLayout(buttons);
    resize(760, 560);

    // m_vacuum runs the database tidying; its running() state keeps a second press from starting
    // another.
    m_vacuum = new LongCall(this);
    connect(btnsave, &QPushButton::clicked, this, &TFRMSYSSETTING::btnsaveClick);
    connect(btnclose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnvacuumdatabase, &QPushButton::clicked, this, &TFRMSYSSETTING::btnvacuumdatabaseClick);
    connect(btnprintregister, &QPushButton::clicked, this, &TFRMSYSSETTING::btnprintregisterClick);
    // sbbilledit and billgrid are created by buildNumberPage above, so these connections must come
    // after the pages are built.
    connect(sbbilledit, &QPushButton::clicked, this, &TFRMSYSSETTING::sbbilleditClick);
    connect(billgrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { sbbilleditClick(); });
    formkit::installFormKeys(this);
}

namespace {

// Up-down arrows beside a text box: they write their position into the text.
QWidget *withArrows(QLineEdit *e, const SysParaArrows &a, QWidget *page)
{
    // The arrows take their range and object name from the table, the text box its length cap;
    // each value change writes the number into the text box.
    auto *s = new UpDown(e, page);
    s->setObjectName(QString::fromLatin1(a.name));
    s->setRange(a.low, a.high);
    e->setMaxLength(a.maxLength);
    QObject::connect(s, &QSpinBox::valueChanged, e, [e](int v) { e->setText(QString::number(v)); });
    auto *w = new QWidget(page);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(e);
    h->addWidget(s);
    h->addStretch();
    return w;
}

// The radio buttons of a row in a group of their own: one line, or rows of three when there are
// more. A yes/no pair starts with its first button checked.
QWidget *radioGroup(const SysParaKey &k, QWidget *page)
{
    auto *w = new QWidget(page);
    w->setObjectName(QString::fromLatin1(k.control));
    auto *group = new QButtonGroup(w);
    // More than three buttons go in rows of three: five buttons give positions
    // (0,0),(0,1),(0,2),(1,0),(1,1). The loop index is also each button's id in the group.
    const bool grid = k.buttons.size() > 3;
    QBoxLayout *line = grid ? nullptr : new QHBoxLayout(w);
    QGridLayout *rows = grid ? new QGridLayout(w) : nullptr;
    (grid ? static_cast<QLayout *>(rows) : line)->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < k.buttons.size(); ++i) {
        const SysParaButton &b = k.buttons[i];
        QRadioButton *r = formkit::radioButton(w, QString::fromLatin1(b.name), QString::fromUtf8(b.caption));
        group->addButton(r, i);
        if (grid)
            rows->addWidget(r, i / 3, i % 3);
        else
            line->addWidget(r);
    }
    if (line)
        line->addStretch();
    // Only yes/no pairs start with a button checked; other radio rows start with none, and
    // showParameter checks the one matching the stored value.
    if (k.kind == SysParaKind::Flag)
        group->buttons().first()->setChecked(true);
    return w;
}

} // namespace

QWidget *TFRMSYSSETTING::makeControl(const SysParaKey &k, QWidget *page)
{
    // The object name set here is what controlOf later searches for, so each key's control name
    // must be unique in the dialog.
    const QString name = QString::fromLatin1(k.control);
    switch (k.kind) {
    case SysParaKind::Text: {
        QLineEdit *e = formkit::lineEdit(page, name);
        if (k.hint)
            e->setToolTip(QString::fromUtf8(k.hint));
        // With arrows the returned widget is a wrapper row, but the line edit keeps the key's
        // name, so controlOf still finds the line edit.
        return k.arrows.name ? withArrows(e, k.arrows, page) : e;
    }
    case SysParaKind::Flag:
        if (k.buttons.isEmpty()) {
            auto *check = new QCheckBox(QString::fromUtf8(k.label), page);
            check->setObjectName(name);
            return check;
        }
        return radioGroup(k, page);
    case SysParaKind::RadioIndex:
    case SysParaKind::RadioText:
        return radioGroup(k, page);
    case SysParaKind::Choice:
    case SysParaKind::ChoiceOrFirst:
        // Choice and ChoiceOrFirst build the same combo; they differ only in what parameterOf
        // saves when nothing is selected.
        return formkit::comboBox(page, name, k.items);
    case SysParaKind::Numbering:
        return formkit::comboBox(page, name, NumberingStyles());
    case SysParaKind::Colour:
        return formkit::comboBox(page, name, ColourNames());
    case SysParaKind::Printer:
        // The printer list is left empty here; FormShow fills it from the installed printers.
        return formkit::comboBox(page, name);
    case SysParaKind::Pattern: {
        // The sample label is named after the combo plus "_sample"; showParameter and
        // precisionExit find it by that name.
        QComboBox *c = formkit::comboBox(page, name, PrecisionPatterns(), true);
        auto *sample = new QLabel(page);
        sample->setObjectName(name + QStringLiteral("_sample"));
        auto *row = new QWidget(page);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(c);
        h->addWidget(new QLabel(QStringLiteral("例子:"), row));
        h->addWidget(sample);
        h->addStretch();
        // The pattern is checked when editing its text ends, which also refreshes the sample.
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, [this, c] { precisionExit(c); });
        return row;
    }
    }
    return nullptr;
}

void TFRMSYSSETTING::addParameters(QWidget *page, QFormLayout *form, SysParaPage which)
{
    QList<const SysParaKey *> rows;
    for (const SysParaKey &k : SysParaKeys())
        if (k.page == which)
            rows << &k;
    // A stable sort keeps the table order of keys that share a place.
    std::stable_sort(rows.begin(), rows.end(), [](const SysParaKey *a, const SysParaKey *b) { return a->place < b->place; });
    // Keys with equal place share one form row: places 1, 2, 2, 3 give a row for 1, one row
    // holding both place-2 controls, and a row for 3.
    for (int i = 0; i < rows.size();) {
        const SysParaKey &first = *rows[i];
        int j = i + 1;
        while (j < rows.size() && rows[j]->place == first.place)
            ++j;
        QWidget *field = makeControl(first, page);
        if (j > i + 1) {
            // Rows of one place stand in one line: each after the label of its own.
            auto *line = new QWidget(page);
            auto *h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(field);
            for (int n = i + 1; n < j; ++n) {
                // The first key of the group uses the form's label column; each following key gets
                // its own label inside the line.
                h->addWidget(new QLabel(QString::fromUtf8(rows[n]->label), line));
                h->addWidget(makeControl(*rows[n], line));
            }
            h->addStretch();
            field = line;
        }
        // A lone check box carries its caption itself, so its form label is left empty.
        const bool checkBox = first.kind == SysParaKind::Flag && first.buttons.isEmpty();
        form->addRow(checkBox ? QString() : QString::fromUtf8(first.label), field);
        i = j;
    }
}

QWidget *TFRMSYSSETTING::buildNumberPage()
{
    auto *page = new QWidget;
    auto *box = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    addParameters(page, form, SysParaPage::Number);
    box->addLayout(form);
    // Column 0 holds the bill kind's id; it is hidden but sbbilleditClick reads it from the
    // selected row.
    billgrid = new QTableWidget(0, 5, page);
    billgrid->setObjectName(QStringLiteral("billgrid"));
    billgrid->setHorizontalHeaderLabels({QStringLiteral("FTypeID"), QStringLiteral("流程名称"), QStringLiteral("显示名称"),
                                         QStringLiteral("前缀"), QStringLiteral("说明")});
    billgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    billgrid->setSelectionMode(QAbstractItemView::SingleSelection);
    billgrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    billgrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    billgrid->horizontalHeader()->setStretchLastSection(true);
    box->addWidget(billgrid);
    sbbilledit = new QPushButton(QStringLiteral("编辑"), page);
    sbbilledit->setObjectName(QStringLiteral("sbbilledit"));
    sbbilledit->setToolTip(QStringLiteral("编辑选中行"));
    sbbilledit->setAutoDefault(false);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(sbbilledit);
    box->addLayout(h);
    return page;
}

QWidget *TFRMSYSSETTING::buildCompanyPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    struct Row {
        QLineEdit **e;
        const char *name;
        const char *label;
    };
    // Each row holds the address of its member, so the loop both creates the line edit and stores
    // it in the dialog's field; the table's company-page parameters follow below these rows.
    for (const Row &r : {Row{&edCName, "edCName", "公司名称:"}, Row{&edCAddress, "edCAddress", "公司地址:"},
                         Row{&edCPhone, "edCPhone", "公司电话:"}, Row{&edCFax, "edCFax", "传真号码:"},
                         Row{&edCLinker, "edCLinker", "联系人员:"}, Row{&edCMail, "edCMail", "电子邮件:"},
                         Row{&edCHttp, "edCHttp", "公司网址:"}, Row{&edCSimpleName, "edCSimpleName", "公司简称:"},
                         Row{&edBank, "edBank", "开户银行:"}, Row{&edAccount, "edAccount", "银行账号:"},
                         Row{&edShuihao, "edShuihao", "税务登记证号:"}}) {
        *r.e = formkit::lineEdit(page, QString::fromLatin1(r.name));
        form->addRow(QString::fromUtf8(r.label), *r.e);
    }
    addParameters(page, form, SysParaPage::Company);
    return page;
}

void TFRMSYSSETTING::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs only on the first showing, so hiding and showing the dialog again does not
    // overwrite unsaved edits.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFRMSYSSETTING::FormShow()
{
    auto *printers = control<QComboBox>("edPRINTERNAME");
    printers->clear();
    // The leading empty entry stands for no printer chosen.
    printers->addItem(QString());
    printers->addItems(QPrinterInfo::availablePrinterNames());
    // Cleared first so the remembered values are exactly those shown in this pass.
    m_shownValues.clear();
    for (const SysParaKey &k : SysParaKeys())
        if (k.page != SysParaPage::None)
            showParameter(k, SysParaValue(gSysParas, k));
    pc->setCurrentIndex(0);
    billgrid->setColumnHidden(0, true);
    // The arrows start at the number their box shows.
    for (const SysParaKey &k : SysParaKeys()) {
        if (k.page == SysParaPage::None || !k.arrows.name)
            continue;
        auto *s = control<QSpinBox>(k.arrows.name);
        QLineEdit *e = textBox(k.key);
        // The text is put back as read after syncing the arrows, so the shown value is never
        // changed by the sync, even when it lies outside the arrows' range.
        const QString keep = e->text();
        if (const auto v = ParseInt32(keep)) {
            const QSignalBlocker block(s);
            s->setValue(*v);
        }
        e->setText(keep);
    }

    // The company row and the bill kinds come in one call on the waiting road.
    ReadWaitingSets(this, QStringLiteral("正在读取…"), {adminsql::CompanyRowSQL(), adminsql::BillKindsSQL()},
                    [this](QList<DataSet> *sets) {
                        if (!sets) {
                            msg::showReadFailure();
                            return;
                        }
                        DataSet &company = (*sets)[0];
                        // With no company row the company fields stay as they were.
                        if (!company.isEmpty()) {
                            company.first();
                            for (const auto &[e, f] : companyFields())
                                e->setText(company.text(QString::fromLatin1(f)));
                        }
                        ShowBillTypes((*sets)[1]);
                    });
}

void TFRMSYSSETTING::LoadBillTypes()
{
    // Off the window thread; a read that failed says why and leaves the rows shown as they were.
    ReadWaiting(this, QStringLiteral("正在读取…"), adminsql::BillKindsSQL(), [this](DataSet *rows) {
        if (!rows) {
            msg::showReadFailure();
            return;
        }
        ShowBillTypes(*rows);
    });
}

void TFRMSYSSETTING::ShowBillTypes(DataSet &ds)
{
    // The row count is set before filling so every record has a row; rows are filled in the record
    // order of the set.
    billgrid->setRowCount(ds.recordCount());
    int row = 0;
    for (ds.first(); !ds.eof(); ds.next(), ++row) {
        const char *cols[] = {"FTypeID", "FTYPENAME", "FCaptionName", "FPrefix", "FMemo"};
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem(ds.text(QString::fromLatin1(cols[c])));
            if (c == 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            billgrid->setItem(row, c, item);
        }
    }
    billgrid->setColumnHidden(0, true);
}

bool TFRMSYSSETTING::precisionExit(QComboBox *combo)
{
    const QString sample = PrecisionSample(combo->currentText());
    // The sample label is updated even for an invalid pattern, where it is cleared; focus then
    // returns to the combo.
    findChild<QLabel *>(combo->objectName() + QStringLiteral("_sample"))->setText(sample);
    if (sample.isEmpty()) {
        ui::warning(msg::caption(), QStringLiteral("数据精度格式设置错误！"));
        combo->setFocus();
        return false;
    }
    return true;
}

void TFRMSYSSETTING::refuse(const char *key, const QString &text)
{
    ui::warning(msg::caption(), text);
    // The key must exist in the table, since its entry is dereferenced without a check.
    const SysParaKey *k = FindSysParaKey(QString::fromUtf8(key));
    pc->setCurrentIndex(int(k->page));
    controlOf(*k)->setFocus();
}

bool TFRMSYSSETTING::runChecks()
{
    // Blank fields get their default before each check, so an empty row count becomes "11" and
    // passes.
    auto blankTo = [](QLineEdit *e, const char *value) {
        if (e->text().trimmed().isEmpty())
            e->setText(QString::fromLatin1(value));
    };
    auto number = [](QLineEdit *e) { return ParseNumber(e->text().trimmed(), EmptyText::IsError); };
    auto isNumber = [](QLineEdit *e) { return IsFloat(e->text().trimmed()); };
    QLineEdit *edDefRowCount = textBox("默认单据行数"), *edADDBILLDATE = textBox("发货单开单日期增加天数"),
              *edBILLNODECIMAL = textBox("单据编号流水号位数"), *edBEGINBILLNO = textBox("起始单号"),
              *edtiaomaqty = textBox("条形码最短长度"), *edTIAOMAINPUTQTY = textBox("条码自动输入数量"),
              *edGuigeToQtyFM = textBox("推导计算数量后分母参数");

    auto *style = static_cast<QComboBox *>(controlOf(*FindSysParaKey(QStringLiteral("单据编号方式"))));
    // A numbering style with nothing selected falls back to the first style.
    if (style->currentIndex() < 0)
        style->setCurrentIndex(0);

    blankTo(edDefRowCount, "11");
    // Each check stops at the first failure, shows its message, switches to the key's tab and
    // focuses its control.
    if (!isNumber(edDefRowCount))
        return refuse("默认单据行数", QStringLiteral("默认单据行数输入错误，请更正!")), false;
    if (*number(edDefRowCount) < 3)
        return refuse("默认单据行数", QStringLiteral("默认单据行数必须大于3，请更正!")), false;

    blankTo(edADDBILLDATE, "0");
    if (!IsInt(edADDBILLDATE->text().trimmed()))
        return refuse("发货单开单日期增加天数", QStringLiteral("开单日期增加天数输入错误，请更正!")), false;

    blankTo(edBILLNODECIMAL, "3");
    if (!isNumber(edBILLNODECIMAL))
        return refuse("单据编号流水号位数", QStringLiteral("流水编号位数输入错误，请更正!")), false;
    if (*number(edBILLNODECIMAL) < 2)
        return refuse("单据编号流水号位数", QStringLiteral("流水编号位数必须大于2，请更正!")), false;

    blankTo(edBEGINBILLNO, "0");
    if (!isNumber(edBEGINBILLNO))
        return refuse("起始单号", QStringLiteral("起始单号设置错误，必须输入数字!")), false;
    // A start number of "0" skips the limit; otherwise it must fit in the serial digits: 3 digits
    // give 10^3 - 1 = 999, so 1000 is refused, and 3.7 digits are truncated to 3.
    if (edBEGINBILLNO->text().trimmed() != QLatin1String("0")) {
        const double digits = std::trunc(*number(edBILLNODECIMAL));
        const double limit = std::pow(10.0, digits) - 1;
        if (*number(edBEGINBILLNO) > limit)
            return refuse("起始单号", QStringLiteral("起始单号设置过大，请重新设置!")), false;
    }

    blankTo(edtiaomaqty, "3");
    if (!isNumber(edtiaomaqty))
        return refuse("条形码最短长度", QStringLiteral("条码最少位数输入错误，请更正!")), false;
    if (*number(edtiaomaqty) < 3)
        return refuse("条形码最短长度", QStringLiteral("条码最少位数必须大于3，请更正!")), false;

    // This field may stay blank; only non-blank text must be a number.
    if (!edTIAOMAINPUTQTY->text().trimmed().isEmpty() && !isNumber(edTIAOMAINPUTQTY))
        return refuse("条码自动输入数量", QStringLiteral("“条码开单自动输入数量”输入错误，请更正!")), false;

    blankTo(edGuigeToQtyFM, "1");
    if (!isNumber(edGuigeToQtyFM))
        return refuse("推导计算数量后分母参数", QStringLiteral("分母参数设置错误，必须输入数字!")), false;
    return true;
}

// One pair per key that sits on a page, in table order, each value read through parameterOf.
QList<TFRMSYSSETTING::ParaValue> TFRMSYSSETTING::ParameterValues() const
{
    QList<ParaValue> values;
    for (const SysParaKey &k : SysParaKeys())
        if (k.page != SysParaPage::None)
            values << ParaValue{QString::fromUtf8(k.key), parameterOf(k)};
    return values;
}

QWidget *TFRMSYSSETTING::controlOf(const SysParaKey &k) const
{
    QWidget *w = findChild<QWidget *>(QString::fromLatin1(k.control));
    // The assertion only stops debug builds; elsewhere a missing control comes back as null.
    Q_ASSERT(w);
    return w;
}

QLineEdit *TFRMSYSSETTING::textBox(const char *key) const
{
    // The cast assumes the key's control is a line edit, so only Text keys may be named here.
    return static_cast<QLineEdit *>(controlOf(*FindSysParaKey(QString::fromUtf8(key))));
}

void TFRMSYSSETTING::showParameter(const SysParaKey &k, const QString &value)
{
    m_shownValues.insert(QString::fromUtf8(k.key), value);
    QWidget *w = controlOf(k);
    // A stored value that matches no button leaves every button as it was.
    if (!k.buttons.isEmpty()) {
        // The button of the value; any other value leaves the buttons as they are.
        for (const SysParaButton &b : k.buttons)
            if (value == QString::fromUtf8(b.value))
                control<QRadioButton>(b.name)->setChecked(true);
        return;
    }
    auto *combo = qobject_cast<QComboBox *>(w);
    switch (k.kind) {
    case SysParaKind::Text:
        static_cast<QLineEdit *>(w)->setText(value);
        break;
    case SysParaKind::Flag:
        static_cast<QCheckBox *>(w)->setChecked(IsOn(value));
        break;
    case SysParaKind::Choice:
    case SysParaKind::ChoiceOrFirst:
        selectText(combo, value);
        break;
    case SysParaKind::Pattern:
        // A blank value shows the key's blank-saves-as text, and the sample is refreshed from what
        // is now shown.
        combo->setEditText(value.isEmpty() ? QString::fromUtf8(k.blankSavesAs) : value);
        findChild<QLabel *>(combo->objectName() + QStringLiteral("_sample"))
            ->setText(PrecisionSample(combo->currentText()));
        break;
    case SysParaKind::Colour: {
        const QString v = value.trimmed();
        int i = -1;
        // Matching ignores case and the last matching item wins; an unknown non-empty value is
        // appended so it is not lost, while an empty one leaves nothing selected.
        for (int n = 0; n < combo->count(); ++n)
            if (combo->itemText(n).compare(v, Qt::CaseInsensitive) == 0)
                i = n;
        if (i < 0 && !v.isEmpty()) {   // a number text: offered as it stands
            combo->addItem(v);
            i = combo->count() - 1;
        }
        combo->setCurrentIndex(i);
        break;
    }
    case SysParaKind::Numbering:
        // The style is stored counted from 1: "2" selects index 1; anything outside 1..count
        // selects nothing.
        if (const auto style = ParseInt32(value); style && *style >= 1 && *style <= combo->count())
            combo->setCurrentIndex(*style - 1);
        else
            combo->setCurrentIndex(-1);
        break;
    case SysParaKind::Printer:
        selectText(combo, value);
        // A blank printer would match the empty first entry; it is cleared to no selection
        // instead, and both read back as empty text.
        if (value.trimmed().isEmpty())
            combo->setCurrentIndex(-1);
        break;
    case SysParaKind::RadioIndex:
    case SysParaKind::RadioText:
        break;   // rows with buttons, above
    }
}

QString TFRMSYSSETTING::parameterOf(const SysParaKey &k) const
{
    if (!k.buttons.isEmpty()) {
        // The checked button's value; none checked: the value shown on opening is kept.
        for (const SysParaButton &b : k.buttons)
            if (control<QRadioButton>(b.name)->isChecked())
                return QString::fromUtf8(b.value);
        // With no button checked, the value shown on opening is saved unchanged, so an unmatched
        // stored value survives a save.
        return m_shownValues.value(QString::fromUtf8(k.key));
    }
    QWidget *w = controlOf(k);
    const auto *combo = qobject_cast<const QComboBox *>(w);
    const QString blank = QString::fromUtf8(k.blankSavesAs);
    // Blank text saves as the key's blank-saves-as text when the key has one; otherwise the text
    // itself is kept.
    auto orBlank = [&blank](const QString &t) { return t.trimmed().isEmpty() && !blank.isEmpty() ? blank : t; };
    switch (k.kind) {
    case SysParaKind::Text:
        return orBlank(static_cast<const QLineEdit *>(w)->text());
    case SysParaKind::Flag:
        return FlagText(static_cast<const QCheckBox *>(w)->isChecked());
    case SysParaKind::Choice:
    case SysParaKind::Printer:
        return combo->currentText();
    case SysParaKind::ChoiceOrFirst:
        // Nothing selected saves the first item instead of an empty text.
        return combo->currentIndex() < 0 ? combo->itemText(0) : combo->currentText();
    case SysParaKind::Pattern:
        return orBlank(combo->currentText());
    case SysParaKind::Colour:
        // A colour with nothing selected saves the blank-saves-as text, which may be empty.
        return combo->currentIndex() < 0 ? blank : combo->currentText();
    case SysParaKind::Numbering:
        // Saved counted from 1; no selection (-1) gives "0".
        return QString::number(combo->currentIndex() + 1);
    case SysParaKind::RadioIndex:
    case SysParaKind::RadioText:
        break;   // rows with buttons, above
    }
    return QString();
}

QList<std::pair<QLineEdit *, const char *>> TFRMSYSSETTING::companyFields() const
{
    // The same pairs serve loading the company row and saving it, so each widget and its column
    // are named in one place.
    return {{edCName, "FCName"},   {edCAddress, "FCAddress"},       {edCPhone, "FCPhone"},   {edCFax, "FCFax"},
            {edCLinker, "FCLinker"}, {edCMail, "FCMail"},           {edCHttp, "FCHttp"},     {edCSimpleName, "FCSimpleName"},
            {edBank, "FBank"},     {edAccount, "FAccount"},         {edShuihao, "FShuihao"}};
}

QStringList TFRMSYSSETTING::SaveStatements() const
{
    QList<QPair<QString, QString>> company;
    for (const auto &[e, column] : companyFields())
        company << qMakePair(QString::fromLatin1(column), e->text());
    return adminsql::SettingsSaveStatements(ParameterValues(), company);
}

void TFRMSYSSETTING::applyToMemory(const QList<ParaValue> &values)
{
    // The same rule as the start-up loader (trimmed value into the key's field).
    for (const ParaValue &v : values)
        ApplySysParaRow(gSysParas, v.first, v.second);
}

void TFRMSYSSETTING::btnsaveClick()
{
    // guarded returns false when the work throws; the save button is then enabled and the write
    // failure shown.
    if (!guarded("TFRMSYSSETTING::btnsaveClick", [&] {
        if (!runChecks())
            return;
        const QStringList statements = SaveStatements();
        // With no statements the dialog stays open and nothing is sent.
        if (statements.isEmpty())
            return;
        // The values are captured before the batch is sent and copied into gSysParas only in the
        // callback, together with l_IFOK and closing.
        const QList<ParaValue> values = ParameterValues();
        SendWaitingBatch(this, QStringLiteral("正在保存…"), JoinBatchLines(statements), [this, values] {
            applyToMemory(values);
            l_IFOK = true;
            accept();
        });
    })) {
        btnsave->setEnabled(true);
        msg::showWriteFailure();
    }
}

void TFRMSYSSETTING::btnvacuumdatabaseClick()
{
    // A press while tidying is still running is ignored.
    if (m_vacuum->running())
        return;
    // A clerk's administrator check is a read on the waiting road; the owner's reads nothing.
    WhenAdministratorWaiting(this, [this] { vacuumDatabase(); });
}

void TFRMSYSSETTING::vacuumDatabase()
{
    if (!guarded("TFRMSYSSETTING::btnvacuumdatabaseClick", [&] {
        // Checked again because the administrator check may finish after another press already
        // started the tidying.
        if (m_vacuum->running())
            return;
        const QString question = QStringLiteral(
            "整理数据库前，请仔细阅读以下提示信息：\r1、本功能可以清理数据库使用一段时间后生成的垃圾，\r   有助于解决 no allow "
            "execute concurrently异常；\r2、使用本功能前，请检查是否因网速影响本软件运作；\r3、在存取数据速度明显变慢时，可以尝试使用"
            "此功能；\r4、本软件采用高效数据库结构，无需频繁使用此功能；\r5、若有什么不可解决之问题，请联系我司在线客服吧。\r\r继续整理"
            "数据库吗？");
        if (!ui::question(msg::caption(), question))
            return;
        btnvacuumdatabase->setEnabled(false);
        // A failure says nothing, except the server's reason when it refused (a nearly full disk).
        auto reason = std::make_shared<QString>();
        m_vacuum->start(QStringLiteral("正在整理数据库，请稍候..."),
                        [reason] { return DATASRV_VacuumDataBase(reason.get()) ? 1 : 0; },
                        [this, reason](int ok) {
                            // The button is usable again on both outcomes; a failure without a
                            // reason shows nothing.
                            btnvacuumdatabase->setEnabled(true);
                            if (ok)
                                ui::information(msg::caption(), QStringLiteral("数据库整理成功。"));
                            else if (!reason->isEmpty())
                                ui::warning(msg::caption(), *reason);
                        });
    }))
        btnvacuumdatabase->setEnabled(true);
}

void TFRMSYSSETTING::btnprintregisterClick()
{
    // Success and failure are only reported; nothing else in the dialog changes.
    if (RegisterReportEngine())
        ui::information(msg::caption(), QStringLiteral("打印控件重新注册成功。"));
    else
        ui::error(msg::caption(), QStringLiteral("注册失败，请联系系统管理员！"));
}

void TFRMSYSSETTING::sbbilleditClick()
{
    if (!guarded("TFRMSYSSETTING::sbbilleditClick", [&] {
        const int row = billgrid->currentRow();
        // No selected row, or a row without an id cell, does nothing.
        if (row < 0 || !billgrid->item(row, 0))
            return;
        const QString typeId = billgrid->item(row, 0)->text().trimmed();
        // An id that is not an integer opens nothing.
        if (!IsInt(typeId))
            return;
        TfrmBillInfoEdit dialog(this);
        dialog.TYPEID = typeId;
        ui::execModal(&dialog);
        // The grid is read again only when the edit dialog reports a saved change.
        if (dialog.l_IFOK)
            LoadBillTypes();
    }))
        msg::showReadFailure();
}

} // namespace tavrin
