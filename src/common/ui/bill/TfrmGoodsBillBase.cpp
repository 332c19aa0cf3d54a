/*
 * Builds the window for goods documents on TfrmBillBase: header boxes, a product grid over a lines
 * model, a totals bar and a merchant box, all shaped by the kind's line policy. LoadBill fills the
 * header through the binder and the grid from one data set. SaveBill runs a chain: off-thread
 * reads of the right, the stored status or the new number, then checkBeforeSave (head, typed
 * products resolved off thread, lines, totals, the kind's checks), then sendSaveBatch and
 * saveAnswered, which set id, number and version. Products created for typed names are tracked in
 * m_addedProducts and dropped on a refusal or failed write, so the next save resolves them again.
 * Menu commands read their right on the waiting road before they act.
 */
#include "common/ui/bill/TfrmGoodsBillBase.h"

#include "common/BillKinds.h"
#include "common/BillNo.h"
#include "common/Decimal.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/bill/BillDocument.h"
#include "common/bill/QuickMoneySql.h"
#include "common/bill/BillLineEntry.h"
#include "common/bill/BillLineRules.h"
#include "common/bill/BillLinePolicy.h"
#include "common/bill/BillLinesModel.h"
#include "common/bill/BillSaveRules.h"
#include "common/ui/unigridsetting.h"
#include "common/uniGridSetting.h"
#include "common/uniLookup.h"
#include "common/bill/TypeAheadRows.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "common/ui/AddProductEvent.h"
#include "common/ui/FormKit.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/bill/CustomerBox.h"
#include "common/ui/bill/TBillGrid.h"
#include "common/ui/bill/TBillTotals.h"
#include "common/ui/bill/TMerchantBox.h"
#include "common/ui/uniCombos.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/XlsxWriter.h"
#include "server/DataSet.h"
#include "server/SessionRenewal.h"
#include "server/WritePress.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QDebug>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// The permission queried in resolveProducts before typed products can be matched or added.
constexpr int kAddProductRight = 100011;

// The number a box holds (commas removed, trimmed); no value when it is none.
std::optional<Decimal> boxNumber(const QString &text)
{
    // An empty box counts as an error, so it yields no value instead of zero. The header getters
    // then fall back to their own defaults (100 for the rate, 0 for the discounted total).
    return Decimal::parse(text, EmptyText::IsError);
}

// Load mapping: grid field <- view column, shown as text.
const char *const kTextColumns[][2] = {
    {"finterid", "FInterID"},        {"fentryid", "FEntryID"},       {"fbianma", "fcpbianma"},
    {"ftiaoma", "fcptiaoma"},        {"fname", "fcpname"},           {"FXHGG", "FCPXHGG"},
    {"funit", "funit"},              {"FNAME_QUANPIN", "FCPNAME_QUANPIN"},
    {"FLinkProperty1", "FLinkProperty1"}, {"FLinkProperty2", "FLinkProperty2"},
    {"FLinkProperty3", "FLinkProperty3"}, {"FLinkProperty4", "FLinkProperty4"},
    {"FLinkProperty5", "FLinkProperty5"}, {"fdescription", "fdescription"},
    {"FSaleOrderInterID", "FSaleOrderInterID"}, {"FSaleOrderEntryID", "FSaleOrderEntryID"},
    {"FQUOTEBILLNO", "FQUOTEBILLNO"},
};

} // namespace

// The policy is looked up before buildGoodsFrame, because the grid and the header bindings read
// it. Q_ASSERT stops only debug builds when a kind has no policy.
TfrmGoodsBillBase::TfrmGoodsBillBase(int kind, QWidget *parent)
    : TfrmBillBase(kind, parent), m_policy(FindBillLinePolicy(kind))
{
    Q_ASSERT(m_policy);
    buildGoodsFrame();
}

BillLinesModel *TfrmGoodsBillBase::lines() const { return advgrid->lines(); }

// row is 1-based while the model is 0-based: cell(1, f) reads model row 0.
QString TfrmGoodsBillBase::cell(int row, const QString &field) const
{
    return lines()->cell(row - 1, field);
}

// Adds the goods-specific header boxes, then the grid, totals and SMS boxes below, the merchant
// box wiring, the extra menu entries and the header bindings.
void TfrmGoodsBillBase::buildGoodsFrame()
{
    QGridLayout *g = headerGrid();
    edcsphone = formkit::lineEdit(ptitle, "edcsphone");
    edcslinker = formkit::lineEdit(ptitle, "edcslinker");
    edcsfax = formkit::lineEdit(ptitle, "edcsfax");
    edcsaddress = formkit::lineEdit(ptitle, "edcsaddress");
    edorderno = formkit::lineEdit(ptitle, "edorderno");
    lTiaoma = formkit::label(ptitle, "lTiaoma", QStringLiteral("条码(F9):"));
    edtiaoma = formkit::lineEdit(ptitle, "edtiaoma");
    edtiaoma->setToolTip(QStringLiteral("请使用条码枪扫入条码"));
    lSHFLAG = formkit::label(ptitle, "lSHFLAG", QString());
    lCSQK = formkit::label(ptitle, "lCSQK", QString());
    lCSQK->setStyleSheet(QStringLiteral("color: #c00000;"));
    lCSQK->hide();
    LHUIYUANTYPE = formkit::label(ptitle, "LHUIYUANTYPE", QString());
    LHUIYUANTYPE->setStyleSheet(QStringLiteral("color: #0060c0;"));
    LHUIYUANTYPE->hide();
    g->addWidget(LHUIYUANTYPE, 0, 7);
    g->addWidget(formkit::label(ptitle, "lcsphone", QStringLiteral("联系电话:")), 1, 0);
    g->addWidget(edcsphone, 1, 1);
    g->addWidget(formkit::label(ptitle, "lcslinker", QStringLiteral("联系人:")), 1, 2);
    g->addWidget(edcslinker, 1, 3);
    g->addWidget(formkit::label(ptitle, "lcsfax", QStringLiteral("传真:")), 1, 4);
    g->addWidget(edcsfax, 1, 5);
    g->addWidget(lSHFLAG, 1, 6);
    g->addWidget(formkit::label(ptitle, "lcsaddress", QStringLiteral("地址:")), 2, 0);
    g->addWidget(edcsaddress, 2, 1);
    g->addWidget(formkit::label(ptitle, "lorderno", QStringLiteral("订单号:")), 2, 2);
    g->addWidget(edorderno, 2, 3);
    g->addWidget(lTiaoma, 2, 4);
    g->addWidget(edtiaoma, 2, 5);
    g->addWidget(lCSQK, 2, 6);

    // The grid is built before the totals bar, which takes it in its constructor, and before the
    // merchant box, which is given the totals.
    advgrid = new TBillGrid(m_policy, this);
    advgrid->setObjectName(QStringLiteral("advgrid"));
    advgrid->setDocument(this);
    advgrid->setCustomerBox(edcs);
    bodyLayout()->addWidget(advgrid, 1);

    totals = new TBillTotals(advgrid, this);
    // Every change to the lines recomputes the totals bar.
    connect(advgrid, &TBillGrid::linesChanged, totals, &TBillTotals::refresh);
    sbSMSSETTING = formkit::pushButton(this, "sbSMSSETTING", QStringLiteral("短信"));
    sbSMSSETTING->setToolTip(QStringLiteral("短信发送管理"));
    sbSMSSETTING->setFocusPolicy(Qt::NoFocus);
    connect(sbSMSSETTING, &QPushButton::clicked, this, &TfrmBillBase::sbSMSSETTINGClick);
    edSMSNUMBER = formkit::lineEdit(this, "edSMSNUMBER");
    edSMSNUMBER->setToolTip(QStringLiteral("号码之间以半角逗号分隔"));
    edSMSNUMBER->setMinimumWidth(180);
    QHBoxLayout *b = bottomLayout();
    b->insertWidget(0, totals);
    b->insertWidget(1, sbSMSSETTING);
    b->insertWidget(2, formkit::label(this, "lSMSNUMBER", QStringLiteral("短信号码:")));
    b->insertWidget(3, edSMSNUMBER);

    // Return in the barcode box hands the scanned code to the grid, which adds its product.
    connect(edtiaoma, &QLineEdit::returnPressed, this, [this] { advgrid->barcodeBoxLeft(edtiaoma); });

    MerchantBoxWidgets boxes;
    boxes.edcs = edcs;
    boxes.label = L2;
    // Enter in the merchant box goes on to the address (the purchase bill: to the memo).
    boxes.enterTarget = kind() == billkind::Purchase ? static_cast<QWidget *>(edmemo) : edcsaddress;
    boxes.edcsaddress = edcsaddress;
    boxes.edcsphone = edcsphone;
    boxes.edcsfax = edcsfax;
    boxes.edcslinker = edcslinker;
    boxes.edSMSNUMBER = edSMSNUMBER;
    boxes.edyewuyuan = edyewuyuan;
    boxes.lCSQK = lCSQK;
    boxes.LHUIYUANTYPE = LHUIYUANTYPE;
    // The merchant box writes its WeChat hint into status panel 2.
    boxes.wxHint = sbPanel(2);
    boxes.totals = totals;
    merchantBox = new TMerchantBox(MerchantBoxPolicy::forKind(kind()), boxes, this);

    // "更多..." entries.
    auto add = [this](QAction *&a, const char *name, const QString &text, void (TfrmGoodsBillBase::*slot)()) {
        a = pmmore->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    // The grid's own row actions are shared into the menu, so the menu and the grid's context
    // actions are the same objects.
    naddrow = advgrid->naddrow;
    ndeleterow = advgrid->ndeleterow;
    nmoveup = advgrid->nmoveup;
    nmovedown = advgrid->nmovedown;
    pmmore->addActions({naddrow, ndeleterow, nmoveup, nmovedown});
    pmmore->addSeparator();
    add(mniN5, "mniN5", QStringLiteral("复制上一格(&F)"), &TfrmGoodsBillBase::mni1Click);
    add(mniN4, "mniN4", QStringLiteral("复制上一行(&H)"), &TfrmGoodsBillBase::mni2Click);
    pmmore->addSeparator();
    add(nexcel, "nexcel", QStringLiteral("导出表格数据"), &TfrmGoodsBillBase::nexcelClick);
    add(ngripropertyset, "ngripropertyset", QStringLiteral("表格属性设置"), &TfrmGoodsBillBase::ngripropertysetClick);
    add(nsavegridproperty, "nsavegridproperty", QStringLiteral("保存表格宽度和列顺序"),
        &TfrmGoodsBillBase::nsavegridpropertyClick);
    pmmore->addSeparator();
    add(ncopy, "ncopy", QStringLiteral("拷贝（复制当前单据生成一张新单）"), &TfrmGoodsBillBase::ncopyClick);
    pmmore->addSeparator();
    pmmore->addAction(actReverse);

    // Header fields of the goods documents.
    FormBinder &fb = binder();
    // Bound header fields are loaded from the first data set row in LoadBill and given to the save
    // through headerValues.
    fb.text(QStringLiteral("fyewuyuan"), edyewuyuan);
    fb.text(QStringLiteral("fcsaddress"), edcsaddress);
    fb.text(QStringLiteral("fcsphone"), edcsphone);
    fb.text(QStringLiteral("fcsfax"), edcsfax);
    fb.text(QStringLiteral("fcslinker"), edcslinker);
    fb.text(QStringLiteral("forderno"), edorderno);
    // What the save takes for FBillStatus is always the unaudited text, whatever the label shows;
    // loading trims the stored text into the label.
    fb.custom(QStringLiteral("FBillStatus"), lBillStatus, [] { return QStringLiteral("未审核"); },
              [this](const QString &v) { lBillStatus->setText(v.trimmed()); });
    fb.custom(QStringLiteral("FSHFLAG"), lSHFLAG, [this] { return lSHFLAG->text().trimmed(); },
              [this](const QString &v) { lSHFLAG->setText(v.trimmed()); });
    fb.text(QStringLiteral("FSMSNUMBER"), edSMSNUMBER);
    // The discount rate and the discounted total are bound only for kinds with a header discount.
    // An empty or unparsable box saves as 100 or 0.
    if (m_policy->headerDiscount) {
        fb.custom(QStringLiteral("FTITLEZHEKOULV"), totals->edtitlezhekoulv,
                  [this] {
                      const auto v = boxNumber(totals->edtitlezhekoulv->text());
                      return v ? v->toString() : QStringLiteral("100");
                  },
                  [this](const QString &v) {
                      totals->edtitlezhekoulv->setText(TBillTotals::rateText(v));
                  });
        fb.custom(QStringLiteral("FTITLEZHEHOUAMOUNT"), totals->edysje,
                  [this] {
                      const auto v = boxNumber(totals->edysje->text());
                      return v ? v->toString() : QStringLiteral("0");
                  },
                  [this](const QString &v) {
                      // A loaded total that parses is shown in the money pattern; otherwise the
                      // text is shown as stored.
                      const auto d = Decimal::parse(v);
                      totals->edysje->setText(d ? d->format(JinePattern()) : v);
                  });
    }
}

bool TfrmGoodsBillBase::event(QEvent *e)
{
    // A posted add-product event adds a row for its product id to the grid and is consumed here.
    if (e->type() == TAddProductEvent::eventType()) {
        advgrid->addProductRow(static_cast<TAddProductEvent *>(e)->FModelID);
        return true;
    }
    return TfrmBillBase::event(e);
}

bool TfrmGoodsBillBase::eventFilter(QObject *o, QEvent *e)
{
    // A double-click on the SMS numbers acts as the SMS button.
    if (o == edSMSNUMBER && e->type() == QEvent::MouseButtonDblClick) {
        sbSMSSETTINGClick();
        return true;
    }
    return TfrmBillBase::eventFilter(o, e);
}

// ---- Show and new ----------------------------------------------------------------------------------

QStringList TfrmGoodsBillBase::showReads() const
{
    // What prepareShow's loaders read, text for text.
    QStringList reads = TfrmBillBase::showReads();
    // The stored document's load read goes in only for a stored document, and the type-ahead
    // product list only when that setting is on. A read added to prepareShow needs its text added
    // here as well.
    if (isStored())
        reads << BillLoadSQL(kindInfo(), l_InterID).value_or(QString());
    reads << BuildGridSettingSQL(m_policy->gridTable());
    if (gSysParas.USECP_PYM().on())
        reads << TypeAheadRows::productsServerSQL();
    reads << merchantBox->fillRead() << SalesmanComboSQL(kind(), 2);
    return reads;
}

QStringList TfrmGoodsBillBase::storedReads() const
{
    // An empty text is added when no load SQL can be built; showChangedElsewhere drops such texts.
    return TfrmBillBase::storedReads() << BillLoadSQL(kindInfo(), l_InterID).value_or(QString());
}

void TfrmGoodsBillBase::prepareShow()
{
    // The grid is set up with the configured row count when it is above 1, otherwise with 11.
    const int rowCount = gSysParas.DefRowCount().value_or(0);
    advgrid->loadSettings(rowCount > 1 ? rowCount : 11);
    advgrid->initProductList();
    merchantBox->fill();
    lBillStatus->clear();
    lSHFLAG->clear();
    totals->reset();
    const bool barcodes = gSysParas.tiaomastart().on();
    lTiaoma->setVisible(barcodes);
    edtiaoma->setVisible(barcodes);
    FillSalesmanCombo(edyewuyuan, kind(), 2);
    // The salesman combo is filled and then emptied, so no name is preselected.
    edyewuyuan->setCurrentIndex(-1);
    edyewuyuan->setEditText(QString());
}

void TfrmGoodsBillBase::resetLines()
{
    const int rowCount = gSysParas.DefRowCount().value_or(0);
    // The lines are reset to one fewer than the configured count, otherwise to 10. A setting of 20
    // gives 19 rows; an absent setting gives 10.
    lines()->reset(rowCount > 1 ? rowCount - 1 : 10);
    renumber();
}

void TfrmGoodsBillBase::renumber() { lines()->renumber(); }

// Clears the goods header and lines for a new document; the new-document flag text is set only for
// the New button.
void TfrmGoodsBillBase::prepareNewDocument(bool fromNewButton)
{
    if (fromNewButton)
        lSHFLAG->setText(newFlagText());
    resetLines();
    for (QLineEdit *e : {edcsaddress, edcsphone, edcsfax, edcslinker, edorderno, edSMSNUMBER})
        e->clear();
    totals->reset();
    merchantBox->clear();
    lCSQK->clear();
    lCSQK->hide();
    LHUIYUANTYPE->clear();
    LHUIYUANTYPE->hide();
}

void TfrmGoodsBillBase::applyEditState(bool edit)
{
    for (QLineEdit *e : {edcsaddress, edcsphone, edcslinker, edorderno, edtiaoma, edcsfax, edSMSNUMBER})
        e->setReadOnly(!edit);
    advgrid->setEditState(edit);
    totals->setEditState(edit);
    merchantBox->setEditState(edit);
    // When the policy allows editing the discount boxes in view state, their read-only state is
    // left as the totals bar set it.
    if (!m_policy->discountWritableInView) {
        totals->edysje->setReadOnly(!edit);
        totals->edtitlezhekoulv->setReadOnly(!edit);
    }
}

// The merchant's code used by numbering styles that include it. The definitive form reads it by
// merchant id for the number actually stored; the other reads it by the typed name. A lookup that
// is not available yields an empty code.
QString TfrmGoodsBillBase::numberingCode(bool definitive) const
{
    // Only the styles with the merchant's code read it.
    if (merchantName().isEmpty() || !BillNoUsesCustomerCode())
        return QString();
    if (definitive) {
        const std::optional<ValueLookup> q = MerchantCodeById(merchantId());
        return q ? GetCSValue(q->sql, q->filter, QStringLiteral("FCSBianma")) : QString();
    }
    const ValueLookup q = MerchantCodeByName(merchantName());
    return GetCSValue(q.sql, q.filter, QStringLiteral("FCSBianma"));
}

QWidget *TfrmGoodsBillBase::barcodeBox() const { return edtiaoma; }
QString TfrmGoodsBillBase::smsNumbers() const { return edSMSNUMBER->text(); }

bool TfrmGoodsBillBase::enterMovesFocus(QWidget *w) const
{
    // The grid walks its cells itself (also inside an open editor); the barcode box adds its product.
    if (w == advgrid || advgrid->isAncestorOf(w) || w == edtiaoma)
        return false;
    return TfrmBillBase::enterMovesFocus(w);
}

QString TfrmGoodsBillBase::numberRequiredText() const
{
    return QStringLiteral("必须输入【") + kindName() + QStringLiteral("号】！");
}

void TfrmGoodsBillBase::ShowBalance()
{
    // A stored document's figure came with its show step's reads.
    if (storedFigures() && storedFigures()->balance && merchantId() != QLatin1String("0")) {
        // Merchant "0" is never shown from stored figures; its balance goes through
        // refreshBalance.
        merchantBox->showBalance(*storedFigures()->balance);
        return;
    }
    merchantBox->refreshBalance();   // a read that fails hides the label rather than show a figure
}

QString TfrmGoodsBillBase::storedBalanceColumn() const { return merchantBox->balanceColumn(); }

// Opens a quick money history window for the stored document after its three rights are read. When
// the window closes, the balance and the paid mark are read again in one waiting call.
void TfrmGoodsBillBase::openQuickMoney(int sourceKind,
                                       const std::function<std::unique_ptr<TfrmQuickMoneyHistory>()> &make)
{
    const quickmoneysql::QuickMoneyKind &k = *quickmoneysql::FindQuickMoneyKind(sourceKind);
    // The three rights in one call off the window thread.
    readThenStep(QStringLiteral("正在读取…"), {k.openRight, k.addRight, k.auditRight}, {}, [this, &k, make] {
        formkit::guarded("TfrmGoodsBillBase::openQuickMoney", [&] {
            if (sendUnsettledAgain(k.quickWord()))
                return;
            if (!isStored()) {
                ui::information(msg::caption(), QStringLiteral("单据还没有保存！单据保存后才能使用此功能！"));
                return;
            }
            const QString merchant = merchantId();
            // Merchant "0" or an id that is not an integer ends the press with no message.
            if (merchant == QLatin1String("0") || !ParseInteger(merchant, EmptyText::IsError))
                return;
            const std::unique_ptr<TfrmQuickMoneyHistory> w = make();
            w->l_NoteInterID = l_InterID;
            w->l_CSID = merchant;
            w->l_CSName = merchantName();
            w->l_BillNo = storedBillNo();
            w->l_YWY = edyewuyuan->currentText().trimmed();
            ui::execModal(w.get());
            // The merchant's balance and the note's paid mark, as the quick window left them.
            readThenStep(QStringLiteral("正在读取…"), {}, merchantBox->balanceReads() << shFlagRead(), [this] {
                ShowBalance();
                RefreshSHFLAG();
            });
        });
    });
}

QString TfrmGoodsBillBase::shFlagRead() const
{
    return BillFieldSQL(kindInfo(), l_InterID, QStringLiteral("FSHFLAG")).value_or(QString());
}

void TfrmGoodsBillBase::RefreshSHFLAG()
{
    // A failed read leaves the shown flag as it was.
    const std::optional<QString> flag = ReadBillField(kindInfo(), l_InterID, QStringLiteral("FSHFLAG"));
    if (flag)
        lSHFLAG->setText(*flag);
}

// Only the balance changes on screen after an audit; its reads come back with the audit batch
// through afterAuditReads.
void TfrmGoodsBillBase::afterAudit(bool) { ShowBalance(); }

QStringList TfrmGoodsBillBase::afterAuditReads() const { return merchantBox->balanceReads(); }

void TfrmGoodsBillBase::afterPreview()
{
    // A delivery note's or purchase bill's print flag may have turned; an order has none. Read on
    // the waiting road; a failed read leaves the flag shown.
    if (kind() == billkind::Order)
        return;
    const BillKindInfo *info = &kindInfo();
    RunWaitingCall<std::optional<QString>>(
        this, QStringLiteral("正在读取…"),
        [info, id = l_InterID] { return ReadBillField(*info, id, QStringLiteral("FSHFLAG")); },
        [this](std::optional<QString> &flag, bool) {
            if (flag)
                lSHFLAG->setText(*flag);
        });
}

// ---- Load ------------------------------------------------------------------------------------------

bool TfrmGoodsBillBase::LoadBill()
{
    // The focus goes to the number box first, which closes any open grid editor before the lines
    // are reset.
    edBillNo->setFocus();
    BillLinesModel *m = lines();
    // The lines are reset to one row, so a load that fails leaves a single empty row.
    m->reset(1);
    const std::optional<QString> sql = BillLoadSQL(kindInfo(), l_InterID);
    DataSet ds;
    // Returns false when the kind has no load SQL or the read fails.
    if (!sql || !DATASRV_OpenDataSet(*sql, ds))
        return false;
    ds.first();
    if (ds.eof())
        return false;   // nothing stored under this id: no document to show or to save over

    // Header fields are taken from the first row; each row of the data set is one line.
    binder().load(ds);
    // With no FVersion column the version stays empty, and refusedByRead then skips its version
    // check.
    m_version = ds.hasField(QStringLiteral("FVersion")) ? ds.text(QStringLiteral("FVersion")).trimmed() : QString();
    setStoredBillNo(ds.text(QStringLiteral("fBillNo")).trimmed());
    edBillNo->setText(ds.text(QStringLiteral("fBillNo")));

    const LineParams p = LineParams::current(*m_policy);
    // Converts a stored number for display: unparsable text is shown as stored, zero becomes blank
    // when skipZero is set, and an empty pattern uses the plain decimal text. fqty "0" shows
    // blank, while FStockQty "0" is formatted.
    auto shown = [](const QString &text, const QString &pattern, bool skipZero) -> QString {
        const auto d = Decimal::parse(text);
        if (!d)
            return text;
        if (skipZero && d->isZero())
            return QString();
        return pattern.isEmpty() ? d->toString() : d->format(pattern);
    };
    int k = 0;
    for (ds.first(); !ds.eof(); ds.next()) {
        // The first data row fills the one row left by reset; each later row appends one.
        if (k > 0)
            m->appendRow();
        m->setProductId(k, ds.asInt(QStringLiteral("FModelID")));
        // Only fields the grid has, at a column past the first, are filled.
        for (const auto &pair : kTextColumns)
            if (m->column(QString::fromLatin1(pair[0])) > 0)
                m->setCell(k, QString::fromLatin1(pair[0]), ds.text(QString::fromLatin1(pair[1])));
        auto put = [&](const char *field, const char *column, const QString &pattern, bool skipZero) {
            if (m->column(QString::fromLatin1(field)) > 0 && ds.hasField(QString::fromLatin1(column)))
                m->setCell(k, QString::fromLatin1(field), shown(ds.text(QString::fromLatin1(column)), pattern, skipZero));
        };
        put("fqty", "fqty", p.qtyPattern, true);
        put("fprice", "fprice", p.pricePattern, true);
        put("famount", "famount", p.jinePattern, true);
        put("FCBPrice", "FCBPrice", p.pricePattern, true);
        // A blank or zero rate leaves the cell empty; any other rate is shown through RateCellText
        // with the line parameters.
        if (m->column(QStringLiteral("FZhekoulv")) > 0 && ds.hasField(QStringLiteral("FZhekoulv"))) {
            const QString rate = ds.text(QStringLiteral("FZhekoulv"));
            if (!shown(rate, QString(), true).isEmpty())
                m->setCell(k, QStringLiteral("FZhekoulv"), RateCellText(rate, p));
        }
        put("FZhekouAmount", "FZhekouAmount", p.jinePattern, true);
        for (const char *f : {"FTDQty1", "FTDQty2", "FTDQty3", "FTDQty4"})
            put(f, f, QString(), true);
        put("FStockQty", "FStockQty", p.qtyPattern, false);
        put("FOrderQty", "FOrderQty", p.qtyPattern, false);
        ++k;
    }
    renumber();
    // The loop left the data set at its end, so it is rewound before the kind reads its extras.
    ds.first();
    loadExtras(ds);

    BillTotalsText t = totals->texts();
    if (m_policy->headerDiscount && boxNumber(t.discounted) && boxNumber(t.rate)) {
        // The stored discounted total, rate and line discounts are shown as stored: worked out
        // again from the rounded rate they could differ by a cent from what the note holds.
        SumLineTotals(*m, t);
    } else {
        // Without stored header figures, the line totals are worked out again from the lines and
        // the merchant.
        LineEntryContext ctx{m_policy, p, merchantId()};
        RefreshLineTotals(*m, t, ctx);
    }
    totals->setTexts(t);
    ShowBalance();
    merchantBox->refreshHint();
    return true;
}

// ---- Save ------------------------------------------------------------------------------------------

QList<int> TfrmGoodsBillBase::typedProductRows() const
{
    const BillLinesModel *m = lines();
    QList<int> rows;
    // Rows without a product id but with a typed name or model are selected. A row with an empty
    // name and the model "A4" is included.
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->productId(r) < 1
            && !(m->cell(r, QStringLiteral("FNAME")).trimmed() + m->cell(r, QStringLiteral("FXHGG")).trimmed()).isEmpty())
            rows << r;
    return rows;
}

// Matches or adds products for typed rows before the save goes on. With no typed rows, then runs
// at once with late false and no additions.
void TfrmGoodsBillBase::resolveProducts(std::function<void(bool late, const QStringList &adds)> then)
{
    const QList<int> rows = typedProductRows();
    if (rows.isEmpty()) {
        then(false, {});
        return;
    }
    if (WaitingWriteRunning(this)) {
        // A look-up the save's focus move started (a cell's typed code) still waits.
        ui::information(msg::caption(), KeyedWriteRoad::pressAgainText(QStringLiteral("保存")));
        return;
    }
    BillLinesModel *m = lines();
    QList<TypedProduct> typed;
    for (int r : rows)
        typed << TypedProduct{m->cell(r, QStringLiteral("FBIANMA")).trimmed(), m->cell(r, QStringLiteral("FTIAOMA")).trimmed(),
                              m->cell(r, QStringLiteral("FNAME")).trimmed(), m->cell(r, QStringLiteral("FXHGG")).trimmed(),
                              m->cell(r, QStringLiteral("FUNIT")).trimmed()};
    // The right to add products and what the typed names, models, codes and barcodes match, in one
    // call off the window thread; the new products go with the save's own batch (under its key), so
    // a save that is refused or not stored adds none, and one stored once adds them once.
    struct Resolved {
        PermissionAnswer right = PermissionAnswer::ReadFailed;
        std::optional<TypedProductsPlan> plan;
        QList<DataSet> more;   // what the kind's checks read of the products (resolvedProductReads)
    };
    // The press key and the renewal check are captured, so an answer arriving after the press
    // returned can resume under them.
    const QString press = WritePress::activeKey();
    const RenewalCheck check = CurrentRenewalCheck();
    RunWaitingCall<Resolved>(
        this, QStringLiteral("正在保存…"),
        [typed, moreReads = resolvedProductReads()] {
            Resolved r;
            // The add-product right is read first. If it is not held, nothing is matched and
            // productsResolved refuses.
            r.right = QueryPermission(kAddProductRight, PermRight);
            if (r.right != PermissionAnswer::Held)
                return r;
            const QStringList reads = TypedProductReads(typed, QStringLiteral("1"));
            QList<DataSet> got;
            if (DATASRV_OpenDataSets(reads, got))
                r.plan = PlanTypedProducts(typed, QStringLiteral("1"), got);
            // The kind's extra reads are built from the planned ids, and only when a plan exists.
            const QStringList more = r.plan && moreReads ? moreReads(r.plan->ids) : QStringList();
            // A missing extra read or a short result set drops the plan, so the save refuses as
            // unread instead of skipping the kind's checks.
            if (!more.isEmpty() && (!DATASRV_OpenDataSets(more, r.more) || r.more.size() != more.size()))
                r.plan.reset();   // the checks could not be made: the save is refused as unread
            return r;
        },
        [this, rows, typed, press, check, then = std::move(then)](Resolved &r, bool late) {
            // A late answer goes on with the press that started it (its key and its right).
            std::optional<WritePress> continued;
            if (late && !press.isEmpty())
                continued.emplace(press);
            const RenewalCheckScope checked(check);
            // The kind receives its extra product rows before productsResolved, so its later
            // checks can use them.
            if (r.plan && !r.more.isEmpty())
                resolvedProductsRead(r.plan->ids, r.more);
            formkit::guarded("TfrmGoodsBillBase::resolveProducts", [&] { productsResolved(rows, typed, r.right, r.plan, late, then); },
                             msg::kWriteFailed);
        });
}

// Applies the plan, whose ids and added arrays run parallel to rows and typed. The first unmatched
// id drops every product added so far and names its row (rows[i] + 1, 1-based) with the typed name
// and model.
void TfrmGoodsBillBase::productsResolved(const QList<int> &rows, const QList<TypedProduct> &typed,
                                         PermissionAnswer right, const std::optional<TypedProductsPlan> &plan, bool late,
                                         const std::function<void(bool late, const QStringList &adds)> &then)
{
    if (right == PermissionAnswer::NotHeld) {
        ui::information(msg::caption(), QStringLiteral("录入的商品资料中，有部分不存在于资料库中，保存失败！\r"
                                                       "提示：请通知管理员添加不存在的商品！"));
        return;
    }
    // A failed right read and a missing plan give the same read failure.
    if (right == PermissionAnswer::ReadFailed || !plan) {
        msg::showReadFailure();
        return;
    }
    BillLinesModel *m = lines();
    for (int i = 0; i < rows.size(); ++i) {
        if (plan->ids[i] < 1) {
            dropAddedProducts();
            ui::information(msg::caption(), QStringLiteral("第 %1 行的商品在商品库中不存在。需管理员在商品库中添加后才能使用！\r%2 %3")
                                                .arg(rows[i] + 1)
                                                .arg(typed[i].name, typed[i].spec));
            return;
        }
        m->setProductId(rows[i], plan->ids[i]);
        // Products the plan created are remembered, so a later refusal or failed write can undo
        // them on the lines.
        if (plan->added[i])
            m_addedProducts.insert(plan->ids[i]);
    }
    // The plan's insert statements go to the save batch, so the products are stored only if the
    // document is.
    then(late, plan->inserts);
}

// Rows holding a product added during this save go back to id 0, so the next save resolves their
// typed text again.
void TfrmGoodsBillBase::dropAddedProducts()
{
    BillLinesModel *m = lines();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m_addedProducts.contains(m->productId(r)))
            m->setProductId(r, 0);
    m_addedProducts.clear();
}

// Shows a refusal and moves the focus to its field. Returns false, showing nothing, when r is not
// a refusal.
bool TfrmGoodsBillBase::showRefusal(const BillRefusal &r)
{
    if (!r.refused())
        return false;
    if (r.warning)
        ui::warning(msg::caption(), r.text);
    else
        ui::information(msg::caption(), r.text);
    switch (r.focus) {
    case BillFocus::None:
        break;
    case BillFocus::Merchant:
        edcs->setFocus();
        break;
    case BillFocus::BillNo:
        edBillNo->setFocus();
        break;
    case BillFocus::Cell: {
        // When the refused field is not a grid column, the index is invalid and the focus stays
        // where it is.
        const QModelIndex cell = lines()->index(r.line, lines()->column(r.field));
        if (cell.isValid()) {
            advgrid->setCurrentIndex(cell);
            advgrid->setFocus();
        }
        break;
    }
    case BillFocus::Discounted:
        totals->edysje->setFocus();
        break;
    case BillFocus::Rate:
        totals->edtitlezhekoulv->setFocus();
        break;
    }
    return true;
}

// The result is true only when the whole chain, including the write's answer, completed before
// this call returns. A late answer is finished through finishSave instead.
bool TfrmGoodsBillBase::SaveBill()
{
    auto savedNow = std::make_shared<bool>(false);
    // Right 11 is the save right, read with the status or with the new number.
    const int saveRight = right(11);
    // 1. The audit lock of a stored document, read off the window thread (a read that fails refuses).
    if (isStored()) {
        if (loadFailed()) {
            msg::showReadFailure();
            return false;
        }
        struct Read {
            QString refusal;
            std::optional<StoredBillStatus> status;
        };
        auto read = std::make_shared<Read>();
        const BillKindInfo *info = &kindInfo();
        const QString id = l_InterID.trimmed();
        decidePress(
            saveRight, QStringLiteral("正在保存…"),
            [read, info, id, saveRight](bool) {
                // A clerk's right goes with the status in one call; when it failed nothing is read
                // again (a silent server is waited for once).
                const ReadAheadScope ahead(RightReads(saveRight) << StoredBillStatusSQL(*info, id).value_or(QString()));
                // When the read-ahead fails, a non-admin is refused with the read failure text. An
                // admin gets no refusal but also no status, so the step shows kSaveReadFailed;
                // both stop the save.
                if (!ahead.ok()) {
                    *read = Read{CurrentSession().admin ? QString() : QString(msg::kReadFailed), std::nullopt};
                    return;
                }
                *read = Read{pressRightRefusal(saveRight), std::nullopt};
                if (read->refusal.isEmpty())
                    read->status = ReadStoredBillStatus(*info, id);
            },
            [this, read, id, savedNow](bool late) {
                if (!read->refusal.isEmpty()) {
                    ui::information(msg::caption(), read->refusal);
                    return;
                }
                if (!read->status) {
                    ui::information(msg::caption(), msg::kSaveReadFailed);
                    return;
                }
                if (!read->status->stored) {
                    ui::information(msg::caption(), DeletedElsewhereText(QStringLiteral("保存")));
                    return;
                }
                // An audited document cannot be saved over; the kind's lock text is shown.
                if (read->status->status == QStringLiteral("已审核")) {
                    ui::information(msg::caption(), saveLockText());
                    return;
                }
                // late || productsLate: the write's answer is finished through finishSave when
                // either wait ran past the press.
                checkBeforeSave([this, id, savedNow, late](bool productsLate, const QStringList &adds) {
                    *savedNow = sendSaveBatch(true, id, late || productsLate, adds);
                });
            });
        return *savedNow;
    }
    // 7. The right with the number of a new document, in one read off the window thread; then the
    // checks (they may ask and add products) and the number. The id is drawn by the batch itself, and
    // the number drawn again there when another document took it meanwhile.
    struct Read {
        QString refusal;
        QList<DataSet> rows;
    };
    auto read = std::make_shared<Read>();
    QStringList reads;
    // When the settings cannot number the kind, reads stay empty. Zero rows then match zero reads,
    // and the typed number is saved.
    if (const QString numberRead = GetBillNoReadSQL(kind(), numberingCode(true)); !numberRead.isEmpty())
        reads << numberRead;   // none when the settings cannot number the kind (a typed number saves)
    // The user at the press. If a login in place renewed the session meanwhile, gUserName differs
    // when the step runs.
    const QString startedAs = gUserName;
    decidePress(
        saveRight, QStringLiteral("正在保存…"),
        [read, reads, saveRight](bool) {
            // A clerk's right goes with the number and the id in one call; when it failed nothing
            // is read again (a silent server is waited for once).
            const ReadAheadScope ahead(RightReads(saveRight) + reads);
            if (!ahead.ok()) {
                *read = Read{CurrentSession().admin ? QString() : QString(msg::kReadFailed), {}};
                return;
            }
            *read = Read{pressRightRefusal(saveRight), {}};
            // A failed number read clears the rows, and the size check in the step then refuses
            // with kSaveReadFailed.
            if (read->refusal.isEmpty() && !reads.isEmpty() && !DATASRV_OpenDataSets(reads, read->rows))
                read->rows.clear();
        },
        [this, read, reads, startedAs, savedNow](bool late) {
            if (!read->refusal.isEmpty()) {
                ui::information(msg::caption(), read->refusal);
                return;
            }
            checkBeforeSave([this, read, reads, startedAs, savedNow, late](bool productsLate, const QStringList &adds) {
                if (read->rows.size() != reads.size()) {
                    dropAddedProducts();
                    ui::information(msg::caption(), msg::kSaveReadFailed);
                    return;
                }
                // The maker of a new document is the user of the session it is stored under.
                if (edzhidan->text() == startedAs)
                    edzhidan->setText(gUserName);
                std::optional<QString> head;
                {
                    const ReadAheadScope ahead(reads, std::move(read->rows));
                    // drawBillNo takes the number rows through the read-ahead scope and returns
                    // the number's head for the batch. A refusal drops the added products.
                    if (!drawBillNo(true, &head)) {
                        dropAddedProducts();
                        return;
                    }
                }
                *savedNow = sendSaveBatch(false, QString(), late || productsLate, adds, head);
            });
        });
    return *savedNow;
}

// Runs the save checks on the window thread and then resolves products off thread. go runs only
// when every check passed.
void TfrmGoodsBillBase::checkBeforeSave(std::function<void(bool late, const QStringList &adds)> go)
{
    {
        // Leaving a discount box runs its exit step; a refusal of it is the save's own (step 5).
        const TBillTotals::SaveScope saving(totals);
        // Moving the focus ends any open editor and runs the discount boxes' exit step inside the
        // scope.
        edBillNo->setFocus();
    }
    // 2. Merchant and number.
    if (showRefusal(CheckBillHead(merchantId(), L2->text(), edBillNo->text(), numberRequiredText())))
        return;
    // 3. Products: typed ones resolved (off the window thread), then the rest of the checks.
    resolveProducts([this, go = std::move(go)](bool late, const QStringList &adds) {
        // A later refusal drops the products just added, so they are not left on lines of an
        // unsaved document.
        if (checkLines())
            go(late, adds);
        else
            dropAddedProducts();
    });
}

bool TfrmGoodsBillBase::checkLines()
{
    // At least one product, the rows without one dropped.
    BillLinesModel *m = lines();
    if (showRefusal(CheckBillHasLines(BillLinesOf(*m))))
        return false;
    // Walks from the last row, so removing a row does not shift rows still to be visited. The last
    // remaining row is emptied but kept.
    for (int r = m->rowCount() - 1; r >= 0; --r) {
        if (m->productId(r) > 0)
            continue;
        m->emptyRow(r);
        if (m->rowCount() > 1)
            m->removeDataRow(r);
    }
    renumber();
    // 4. Required columns (every row now holds a product: line i is row i).
    if (showRefusal(CheckRequiredColumns(BillLinesOf(*m), RequiredColumnsOf(m->settings()))))
        return false;
    // 5. Header amounts, totals and the discount's consistency.
    BillTotalsText t = totals->texts();
    if (m_policy->headerDiscount && showRefusal(CheckHeaderAmounts(t)))
        return false;
    // The totals are summed from the surviving lines before the header discount is spread over
    // them.
    SumLineTotals(*m, t);
    if (m_policy->headerDiscount) {
        ApplyHeaderDiscount(*m, t, 1, LineParams::current(*m_policy));
        t.rate = TBillTotals::rateText(t.rate);
        // On an inconsistent discount, the worked-out totals are shown before the refusal, so the
        // user sees the figures that were refused.
        if (const BillRefusal r = CheckDiscountConsistency(BillLinesOf(*m), t.discounted); r.refused()) {
            totals->setTexts(t);
            showRefusal(r);
            return false;
        }
    }
    totals->setTexts(t);
    // 6. The kind's own checks.
    if (const QString refusal = checkLinesBeforeSave(); !refusal.isEmpty()) {
        ui::warning(msg::caption(), refusal);
        return false;
    }
    return true;
}

// Builds the save batch from the header, lines and columns and sends it together with the typed
// products' inserts. The answer goes to saveAnswered.
bool TfrmGoodsBillBase::sendSaveBatch(bool stored, const QString &id, bool decidedLate, const QStringList &adds,
                                      const std::optional<QString> &drawnHead)
{
    BillLinesModel *m = lines();
    BillSaveInput in;
    in.kind = kind();
    in.interId = id;
    in.stored = stored;
    in.billNo = edBillNo->text().trimmed();
    // Only a new document with a drawn head lets the batch draw its number; a typed number is sent
    // as it stands.
    in.numberDrawn = !stored && drawnHead.has_value();
    in.numberHead = drawnHead;
    in.header = headerValues();
    in.saveFields = GetSaveFieldList(advgrid);
    in.fieldCaptions = BillFieldCaptions(*m);
    in.lines = BillLinesOf(*m);
    in.required = RequiredColumnsOf(m->settings());
    in.customerId = merchantId();
    in.date = eddate->date().toString(QStringLiteral("yyyy-MM-dd"));
    in.priceHistory = m_policy->autoPriceOn(gSysParas);
    in.logModule = kindName();
    // A stored document sends the version it was loaded with, so a save made elsewhere meanwhile
    // refuses the write.
    in.version = stored ? m_version : QString();
    const BillSaveBatch batch = BuildBillSaveSQL(in);
    // A batch that cannot be built drops the products added for it.
    if (!batch.ok()) {
        dropAddedProducts();
        ui::warning(msg::caption(), batch.refusal);
        return false;
    }
    auto savedNow = std::make_shared<bool>(false);
    // The products typed by hand are added first, in the same batch.
    sendWrite(QStringLiteral("正在保存…"), (adds + batch.statements).join(QStringLiteral("\r\n")),
              [this, stored, id, billNo = in.billNo, typed = !in.numberDrawn, savedNow,
               decidedLate](bool written, const QString &hint, bool late) {
                  // typed is true when the number was not drawn, so a number clash is reported to
                  // the user instead of being drawn again.
                  const bool saved = saveAnswered(written, hint, stored, id, billNo, typed);
                  if (late || decidedLate)
                      finishSave(saved);   // the press returned long ago
                  else
                      *savedNow = saved;
              },
              QStringLiteral("保存"), {}, in.numberDrawn);
    return *savedNow;
}

// Applies a save's answer. On failure the added products are dropped; on success the product cache
// is reloaded. A stored write updates the id, number and version and stamps each product line with
// the id and its entry number.
bool TfrmGoodsBillBase::saveAnswered(bool written, const QString &hint, bool stored, const QString &id,
                                     const QString &billNo, bool typedNumber)
{
    if (!written)
        dropAddedProducts();   // not stored: the typed lines are resolved again at the next save
    else if (!m_addedProducts.isEmpty()) {
        m_addedProducts.clear();
        ReloadCacheOffThread(MasterCache::Product);
    }
    if (!written) {
        // Number clashes are reported only for typed numbers and stored documents; other failures
        // show the write hint.
        if ((stored || typedNumber) && msg::IsNumberClash(hint)) {
            // A number the user typed (or edited in a stored document) that another document
            // holds (a drawn one is drawn again by the batch itself, and the id always is).
            ui::information(msg::caption(), msg::TypedNumberTakenText(billNo));
            edBillNo->setFocus();
            return false;
        }
        msg::showWriteFailure(hint);
        return false;
    }
    QString storedId = id, storedNo = billNo;
    if (!stored) {
        // For a new document, the id and number the batch drew are taken from the answer's hint;
        // when they cannot be taken, the save counts as failed.
        if (!takeDrawnDocument(hint, storedId, storedNo))
            return false;
        edBillNo->setText(storedNo);
    }
    BillLinesModel *m = lines();
    l_InterID = storedId;
    setStoredBillNo(storedNo);
    // The save count now stored: this window's next save is not taken for another computer's.
    if (!stored) {
        m_version = QStringLiteral("0");
        lBillStatus->setText(QStringLiteral("未审核"));   // as stored
    } else if (const auto v = SqlId(m_version))
        m_version = QString::number(v->toLongLong() + 1);
    // Only lines with a product count, so entry ids run 1..n over the product lines, skipping
    // empty ones.
    int q = 0;
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->productId(r) < 1)
            continue;
        ++q;
        m->setCell(r, QStringLiteral("finterid"), storedId);
        m->setCell(r, QStringLiteral("fentryid"), QString::number(q));
    }
    // The binder takes the saved values as the loaded state.
    binder().markLoaded();
    ui::information(msg::caption(), kindName() + QStringLiteral("保存成功。"));
    return true;
}

// ---- Menu commands ---------------------------------------------------------------------------------

void TfrmGoodsBillBase::ncopyClick()
{
    // The right and the new number in one call off the window thread.
    readThenStep(QStringLiteral("正在读取…"), {right(11)}, newDocumentReads(), [this] { showCopy(); });
}

// Turns the shown document into an unsaved copy that keeps its lines and merchant: id "0", no
// stored number, new maker, date, status and flag, and a draft number drawn from the reads made
// before this step.
void TfrmGoodsBillBase::showCopy()
{
    if (sendUnsettledAgain(QStringLiteral("拷贝")))
        return;   // what became of the kept write is shown first
    l_InterID = QStringLiteral("0");
    setStoredBillNo(QString());
    // The copy no longer depends on the earlier load, so a failed load no longer blocks its
    // presses.
    setLoadFailed(false);
    SetBillReadOnly(0);
    setTitleState(BillState::New);
    edzhidan->setText(gUserName);
    edAuditor->clear();
    eddate->setDate(newDocumentDate());
    lBillStatus->setText(QStringLiteral("未审核"));
    lSHFLAG->setText(newFlagText());
    drawBillNo(false);
    ShowSMSCount();
    ShowWXCount();
}

void TfrmGoodsBillBase::nexcelClick()
{
    // The right is read off the window thread; the export's log row goes in a batch of its own.
    readThenStep(QStringLiteral("正在读取…"), {right(13)}, {}, [this] { exportLines(); });
}

// Exports the grid's visible columns, past the first, to an xlsx file. A text that reads as a
// number is written as a number; any other cell as text.
void TfrmGoodsBillBase::exportLines()
{
    if (sendUnsettledAgain(QStringLiteral("导出")))
        return;
    const QString path = ui::saveFile(msg::caption(), QStringLiteral("Excel 文件 (*.xlsx)"), kindName() + ".xlsx");
    if (path.isEmpty())
        return;
    // The grid is disabled while rows are read and the file written, and enabled again on both
    // paths.
    advgrid->setEnabled(false);
    const BillLinesModel *m = lines();
    QList<int> columns;
    for (int c = 1; c < m->columnCount(); ++c)
        if (!advgrid->isColumnHidden(c))
            columns << c;
    QStringList headers;
    for (int c : columns)
        headers << m->headerData(c, Qt::Horizontal).toString();
    QList<QVariantList> rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QVariantList row;
        for (int c : columns) {
            const QString text = m->text(r, c);
            if (const auto n = report::xlsxNumberFromText(text))
                row << QVariant::fromValue(*n);
            else
                row << text;
        }
        rows << row;
    }
    QString error;
    // The extension is added when the chosen path lacks it (compared case-insensitively).
    QString file = path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? path : path + ".xlsx";
    if (!report::writeXlsx(file, headers, rows, report::xlsxSheetName(kindName()), &error))
        ui::error(msg::caption(), error);
    else
        DeferOperationLog(kindName(), QStringLiteral("导出"), edBillNo->text());
    advgrid->setEnabled(true);
}

// Runs a row command on the row current at the press, once the save right is confirmed; in view
// state it does nothing.
void TfrmGoodsBillBase::whenRowPermitted(std::function<void(const QModelIndex &cur)> then)
{
    if (!b_IfEdit)
        return;
    // The row is the one current at the press; the right is read on the waiting road, and when it
    // is held the command acts on that row, or on nothing when the row went meanwhile.
    const QPersistentModelIndex pressed(advgrid->currentIndex());
    WhenPermittedWaiting(this, right(11), [this, pressed, then = std::move(then)] {
        // Edit state is checked again, since the window may have left it while the right was read.
        if (b_IfEdit && pressed.isValid())
            then(pressed);
    });
}

// Copies the current cell into the row below; on the last row a row is appended first. With the
// cursor on row index 2 of 3 rows, a fourth row is added and receives the text.
void TfrmGoodsBillBase::mni1Click()
{
    whenRowPermitted([this](const QModelIndex &cur) {
        // Column 0 is never copied.
        if (cur.column() < 1)
            return;
        BillLinesModel *m = lines();
        const int r = cur.row();
        if (r == m->rowCount() - 1)
            m->appendRow();
        m->setText(r + 1, cur.column(), m->text(r, cur.column()));
        renumber();
        emit advgrid->linesChanged();
    });
}

void TfrmGoodsBillBase::mni2Click()
{
    whenRowPermitted([this](const QModelIndex &cur) {
        BillLinesModel *m = lines();
        const int r = cur.row();
        if (r == m->rowCount() - 1)
            m->appendRow();
        for (int c = 1; c < m->columnCount(); ++c)
            m->setText(r + 1, c, m->text(r, c));
        // The product id is copied too, since the row's texts alone do not carry it.
        m->setProductId(r + 1, m->productId(r));
        renumber();
        emit advgrid->linesChanged();
    });
}

void TfrmGoodsBillBase::ngripropertysetClick()
{
    Tfrmgridsetting::OpenFor(this, m_policy->gridTable(), kindName());
}

void TfrmGoodsBillBase::nsavegridpropertyClick()
{
    // Saving the grid's widths and column order is allowed only to an administrator, confirmed on
    // the waiting road.
    WhenAdministratorWaiting(this, [this] { SaveGridSetting(advgrid); });
}

} // namespace tavrin
