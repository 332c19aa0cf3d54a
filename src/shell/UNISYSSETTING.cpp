#include "shell/UNISYSSETTING.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/SysParams.h"
#include "common/ui/FormKit.h"
#include "common/ui/LongCall.h"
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

namespace tavrin {


namespace {

// The label of a parameter's row (or a check box's text), from the parameter table.
QString paraLabel(const char *key) { return SysParaLabel(key); }

// "0" selects the no button, "1" the yes button; any other value leaves the form's choice.
void selectPair(const QString &value, QAbstractButton *yes, QAbstractButton *no)
{
    if (IsOff(value))
        no->setChecked(true);
    else if (IsOn(value))
        yes->setChecked(true);
}

// The other button of a yes/no pair.
QAbstractButton *otherOfPair(QAbstractButton *yes)
{
    for (QAbstractButton *b : yes->group()->buttons())
        if (b != yes)
            return b;
    return yes;
}

// A yes/no pair in a row with its own button group.
QWidget *pairRow(QRadioButton *a, QRadioButton *b, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto *g = new QButtonGroup(w);
    g->addButton(a);
    g->addButton(b);
    h->addWidget(a);
    h->addWidget(b);
    h->addStretch();
    return w;
}

// The up-down arrows beside a text box: a spin box that shows only its arrows (the number is in
// the text box) and steps from the number the box holds.
class UpDown : public QSpinBox {
public:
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
        if (const auto v = ParseInt32(m_buddy->text().trimmed())) {
            const QSignalBlocker block(this);
            setValue(*v);
        }
        QSpinBox::stepBy(steps);
    }

private:
    QLineEdit *m_buddy;
};

// A text box with up-down arrows beside it that write their position into the text.
QWidget *spinRow(QLineEdit *e, QSpinBox *s, int low, int high, int maxLength, QWidget *parent)
{
    s->setRange(low, high);
    e->setMaxLength(maxLength);
    QObject::connect(s, &QSpinBox::valueChanged, e, [e](int v) { e->setText(QString::number(v)); });
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(e);
    h->addWidget(s);
    h->addStretch();
    return w;
}

void selectText(QComboBox *c, const QString &text)
{
    c->setCurrentIndex(c->findText(text.trimmed()));
}

} // namespace

const QStringList &TFRMSYSSETTING::PrecisionPatterns()
{
    static const QStringList l{"#0", "#0.0", "#0.00", "#0.000", "#0.0000",
                               "#,##0", "#,##0.0", "#,##0.00", "#,##0.000", "#,##0.0000"};
    return l;
}

const QStringList &TFRMSYSSETTING::NumberingStyles()
{
    static const QStringList l{
        QStringLiteral("1、直接流水编号(如：00001)"),
        QStringLiteral("2、按年月+流水编号(如：2010050001)"),
        QStringLiteral("3、按年月日+流水编号(如：20100516001)"),
        QStringLiteral("4、前缀+直接流水编号(如：XS-00001)"),
        QStringLiteral("5、前缀+按年月+流水编号(如：XS-2010050001)"),
        QStringLiteral("6、前缀+按年月日+流水编号(如：XS-20100516001)"),
        QStringLiteral("7、年月日时分秒(如：20100516105834)"),
        QStringLiteral("8、前缀+年月日时分秒(如：XS-20100516105834)"),
        QStringLiteral("9、客户编码+“-”+按年+流水编号(如:JS-2013001)"),
        QStringLiteral("10、客户编码+“-”+按年月+流水编号(如:JS-201304001)"),
    };
    return l;
}

const QStringList &TFRMSYSSETTING::Industries()
{
    static const QStringList l = QStringLiteral(
        "商品贸易,数码电器,家用电器,建材行业,电子电工,文体用品,五金机械,农副产品,电脑耗材,食品饮料,日用百货,家具制品,"
        "汽配行业,母婴用品,服装鞋帽,音像图书,安防器材,通讯设备,劳保用品,灯饰行业,玩具礼品,家居用品,影视器材,美妆护理,"
        "手机家电,珠宝首饰,户外用品,运动用品,厨卫用品,烟酒销售,纸箱行业,印刷制品,模具行业,床上用品,手机配件,水果生鲜,"
        "服饰辅料,工业材料,酒店用品,其他行业").split(QLatin1Char(','));
    return l;
}

const QStringList &TFRMSYSSETTING::ColourNames()
{
    static const QStringList l{"clBlack", "clMaroon", "clGreen", "clOlive", "clNavy", "clPurple", "clTeal",
                               "clGray", "clSilver", "clRed", "clLime", "clYellow", "clBlue", "clFuchsia",
                               "clAqua", "clWhite", "clMoneyGreen", "clSkyBlue", "clCream", "clMedGray"};
    return l;
}

QString TFRMSYSSETTING::PrecisionSample(const QString &pattern)
{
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
    pc->addTab(buildBasicPage(), QStringLiteral("基本参数"));
    pc->addTab(buildBillPage(), QStringLiteral("单据参数"));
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
    for (QPushButton *b : {btnsave, btnclose, btnvacuumdatabase, btnprintregister})
        b->setAutoDefault(false);
    auto *box = new QVBoxLayout(this);
    box->addWidget(pc);
    box->addLayout(buttons);
    resize(760, 560);

    m_vacuum = new LongCall(this);
    connect(btnsave, &QPushButton::clicked, this, &TFRMSYSSETTING::btnsaveClick);
    connect(btnclose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnvacuumdatabase, &QPushButton::clicked, this, &TFRMSYSSETTING::btnvacuumdatabaseClick);
    connect(btnprintregister, &QPushButton::clicked, this, &TFRMSYSSETTING::btnprintregisterClick);
    connect(sbbilledit, &QPushButton::clicked, this, &TFRMSYSSETTING::sbbilleditClick);
    connect(billgrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { sbbilleditClick(); });
    formkit::installFormKeys(this);
}

QWidget *TFRMSYSSETTING::buildBasicPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    struct Prec {
        QComboBox **combo;
        QLabel **sample;
        const char *name;
        const char *key;
    };
    for (const Prec &p : {Prec{&edqtyround, &lqtysample, "edqtyround", "数量精度"},
                          Prec{&edpriceround, &lpricesample, "edpriceround", "单价精度"},
                          Prec{&edjineround, &ljinesample, "edjineround", "金额精度"}}) {
        *p.combo = formkit::comboBox(page, QString::fromLatin1(p.name), PrecisionPatterns(), true);
        *p.sample = new QLabel(page);
        auto *row = new QWidget(page);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(*p.combo);
        h->addWidget(new QLabel(QStringLiteral("例子:"), row));
        h->addWidget(*p.sample);
        h->addStretch();
        form->addRow(paraLabel(p.key), row);
        QComboBox *c = *p.combo;
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, [this, c] { precisionExit(c); });
    }
    cbtiaomastart = new QCheckBox(paraLabel("启用条码功能"), page);
    cbtiaomastart->setObjectName(QStringLiteral("cbtiaomastart"));
    form->addRow(QString(), cbtiaomastart);
    edtiaomaqty = formkit::lineEdit(page, QStringLiteral("edtiaomaqty"));
    udtiaomaqty = new UpDown(edtiaomaqty, page);
    form->addRow(paraLabel("条形码最短长度"), spinRow(edtiaomaqty, udtiaomaqty, 3, 20, 2, page));
    AutoNewBill_yes = formkit::radioButton(page, QStringLiteral("AutoNewBill_yes"), QStringLiteral("是"));
    AutoNewBill_no = formkit::radioButton(page, QStringLiteral("AutoNewBill_no"), QStringLiteral("否"));
    AutoNewBill_yes->setChecked(true);
    form->addRow(paraLabel("保存成功,自动开新单"), pairRow(AutoNewBill_yes, AutoNewBill_no, page));
    edDefRowCount = formkit::lineEdit(page, QStringLiteral("edDefRowCount"));
    udDefRowCount = new UpDown(edDefRowCount, page);
    form->addRow(paraLabel("默认单据行数"), spinRow(edDefRowCount, udDefRowCount, 3, 99, 2, page));
    edTIAOMAINPUTQTY = formkit::lineEdit(page, QStringLiteral("edTIAOMAINPUTQTY"));
    form->addRow(paraLabel("条码自动输入数量"), edTIAOMAINPUTQTY);
    CON_LOWESTPRICE_0 = formkit::radioButton(page, QStringLiteral("CON_LOWESTPRICE_0"), QStringLiteral("不提示,允许开单"));
    CON_LOWESTPRICE_1 = formkit::radioButton(page, QStringLiteral("CON_LOWESTPRICE_1"), QStringLiteral("提示,禁止开单"));
    CON_LOWESTPRICE_0->setChecked(true);
    form->addRow(paraLabel("控制低于最低价格"), pairRow(CON_LOWESTPRICE_0, CON_LOWESTPRICE_1, page));
    USECP_PYM_yes = formkit::radioButton(page, QStringLiteral("USECP_PYM_yes"), QStringLiteral("是"));
    USECP_PYM_no = formkit::radioButton(page, QStringLiteral("USECP_PYM_no"), QStringLiteral("否"));
    USECP_PYM_yes->setChecked(true);
    form->addRow(paraLabel("使用产品拼音码录入"), pairRow(USECP_PYM_yes, USECP_PYM_no, page));
    C_MAINFORM_TITLE_COLOR = formkit::comboBox(page, QStringLiteral("C_MAINFORM_TITLE_COLOR"), ColourNames(), false);
    C_MAINFORM_TITLE_COLORTO = formkit::comboBox(page, QStringLiteral("C_MAINFORM_TITLE_COLORTO"), ColourNames(), false);
    auto *colours = new QWidget(page);
    auto *ch = new QHBoxLayout(colours);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(C_MAINFORM_TITLE_COLOR);
    ch->addWidget(new QLabel(paraLabel("主界面标题栏颜色到"), colours));
    ch->addWidget(C_MAINFORM_TITLE_COLORTO);
    ch->addStretch();
    form->addRow(paraLabel("主界面标题栏颜色从"), colours);
    CON_CUSTOMER_TYPE_1 = formkit::radioButton(page, QStringLiteral("CON_CUSTOMER_TYPE_1"), QStringLiteral("是"));
    CON_CUSTOMER_TYPE_0 = formkit::radioButton(page, QStringLiteral("CON_CUSTOMER_TYPE_0"), QStringLiteral("否"));
    CON_CUSTOMER_TYPE_1->setChecked(true);
    form->addRow(paraLabel("选择时是否控制商户类型"), pairRow(CON_CUSTOMER_TYPE_1, CON_CUSTOMER_TYPE_0, page));
    edADDBILLDATE = formkit::lineEdit(page, QStringLiteral("edADDBILLDATE"));
    edADDBILLDATE->setToolTip(QStringLiteral("仅对销售单据有效"));
    form->addRow(paraLabel("发货单开单日期增加天数"), edADDBILLDATE);
    DOWNLOADZILIAO_1 = formkit::radioButton(page, QStringLiteral("DOWNLOADZILIAO_1"), QStringLiteral("是"));
    DOWNLOADZILIAO_0 = formkit::radioButton(page, QStringLiteral("DOWNLOADZILIAO_0"), QStringLiteral("否"));
    DOWNLOADZILIAO_1->setChecked(true);
    form->addRow(paraLabel("下载资料到本地"), pairRow(DOWNLOADZILIAO_1, DOWNLOADZILIAO_0, page));
    return page;
}

QWidget *TFRMSYSSETTING::buildBillPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    AutoFillPrice_yes = formkit::radioButton(page, QStringLiteral("AutoFillPrice_yes"), QStringLiteral("是"));
    AutoFillPrice_no = formkit::radioButton(page, QStringLiteral("AutoFillPrice_no"), QStringLiteral("否"));
    AutoFillPrice_yes->setChecked(true);
    form->addRow(paraLabel("自动保存与获取发货价"), pairRow(AutoFillPrice_yes, AutoFillPrice_no, page));
    AutoSaveJH_yes = formkit::radioButton(page, QStringLiteral("AutoSaveJH_yes"), QStringLiteral("是"));
    AutoSaveJH_no = formkit::radioButton(page, QStringLiteral("AutoSaveJH_no"), QStringLiteral("否"));
    AutoSaveJH_yes->setChecked(true);
    form->addRow(paraLabel("自动保存与获取进货价"), pairRow(AutoSaveJH_yes, AutoSaveJH_no, page));
    edPriceSource = formkit::comboBox(page, QStringLiteral("edPriceSource"),
                                      {QStringLiteral("零售价"), QStringLiteral("批发价"), QStringLiteral("最近该产品售价"),
                                       QStringLiteral("最近该客户售价")});
    form->addRow(paraLabel("发货时单据单价来源于"), edPriceSource);
    edGuigeToQtyFM = formkit::lineEdit(page, QStringLiteral("edGuigeToQtyFM"));
    form->addRow(paraLabel("推导计算数量后分母参数"), edGuigeToQtyFM);
    static const char *formulas[6] = {"①*②*③*④", "①+②+③+④", "①-②-③-④", "①+②-③-④", "①*②+③*④", "①*②+③+④"};
    auto *fw = new QWidget(page);
    fw->setObjectName(QStringLiteral("TUIDAOSUANFA"));
    auto *fg = new QGridLayout(fw);
    fg->setContentsMargins(0, 0, 0, 0);
    auto *group = new QButtonGroup(fw);
    for (int i = 0; i < 6; ++i) {
        TUIDAOSUANFA[i] = formkit::radioButton(fw, QStringLiteral("TUIDAOSUANFA_%1").arg(i), QString::fromUtf8(formulas[i]));
        group->addButton(TUIDAOSUANFA[i], i);
        fg->addWidget(TUIDAOSUANFA[i], i / 3, i % 3);
    }
    form->addRow(paraLabel("推导性数量的算法"), fw);
    cbENTERTOCOLUMN = formkit::comboBox(page, QStringLiteral("cbENTERTOCOLUMN"),
                                        {QStringLiteral("拼音码列"), QStringLiteral("商品编码列"), QStringLiteral("商品名称列")});
    form->addRow(paraLabel("表格中回车到下一行时定位列"), cbENTERTOCOLUMN);
    cbMATERIALTOCOLUMN = formkit::comboBox(page, QStringLiteral("cbMATERIALTOCOLUMN"),
                                           {QStringLiteral("数量列"), QStringLiteral("推导性数量1列"), QStringLiteral("计量单位列")});
    form->addRow(paraLabel("录入完物料后自动定位列"), cbMATERIALTOCOLUMN);
    CON_AFTER_QTY_NEWLINE_1 = formkit::radioButton(page, QStringLiteral("CON_AFTER_QTY_NEWLINE_1"), QStringLiteral("是"));
    CON_AFTER_QTY_NEWLINE_0 = formkit::radioButton(page, QStringLiteral("CON_AFTER_QTY_NEWLINE_0"), QStringLiteral("否"));
    CON_AFTER_QTY_NEWLINE_1->setChecked(true);
    form->addRow(paraLabel("录入完数量自动跳到下一行"),
                 pairRow(CON_AFTER_QTY_NEWLINE_1, CON_AFTER_QTY_NEWLINE_0, page));
    return page;
}

QWidget *TFRMSYSSETTING::buildNumberPage()
{
    auto *page = new QWidget;
    auto *box = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    edBILLNODECIMAL = formkit::lineEdit(page, QStringLiteral("edBILLNODECIMAL"));
    udBILLNODECIMAL = new UpDown(edBILLNODECIMAL, page);
    form->addRow(paraLabel("单据编号流水号位数"), spinRow(edBILLNODECIMAL, udBILLNODECIMAL, 2, 10, 2, page));
    edBEGINBILLNO = formkit::lineEdit(page, QStringLiteral("edBEGINBILLNO"));
    form->addRow(paraLabel("起始单号"), edBEGINBILLNO);
    cbBILLNOSTYLE = formkit::comboBox(page, QStringLiteral("cbBILLNOSTYLE"), NumberingStyles(), false);
    form->addRow(paraLabel("单据编号方式"), cbBILLNOSTYLE);
    edPRINTERNAME = formkit::comboBox(page, QStringLiteral("edPRINTERNAME"), {}, false);
    form->addRow(paraLabel("默认打印机"), edPRINTERNAME);
    box->addLayout(form);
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
    for (const Row &r : {Row{&edCName, "edCName", "公司名称:"}, Row{&edCAddress, "edCAddress", "公司地址:"},
                         Row{&edCPhone, "edCPhone", "公司电话:"}, Row{&edCFax, "edCFax", "传真号码:"},
                         Row{&edCLinker, "edCLinker", "联系人员:"}, Row{&edCMail, "edCMail", "电子邮件:"},
                         Row{&edCHttp, "edCHttp", "公司网址:"}, Row{&edCSimpleName, "edCSimpleName", "公司简称:"},
                         Row{&edBank, "edBank", "开户银行:"}, Row{&edAccount, "edAccount", "银行账号:"},
                         Row{&edShuihao, "edShuihao", "税务登记证号:"}}) {
        *r.e = formkit::lineEdit(page, QString::fromLatin1(r.name));
        form->addRow(QString::fromUtf8(r.label), *r.e);
    }
    edHANGYEFANWEI = formkit::comboBox(page, QStringLiteral("edHANGYEFANWEI"), Industries(), false);
    edHANGYEFANWEI->setCurrentIndex(0);
    form->addRow(paraLabel("行业范围"), edHANGYEFANWEI);
    edHANGYEFANWEI_PIFA = formkit::radioButton(page, QStringLiteral("edHANGYEFANWEI_PIFA"), QStringLiteral("批发"));
    edHANGYEFANWEI_LINGSHOU = formkit::radioButton(page, QStringLiteral("edHANGYEFANWEI_LINGSHOU"), QStringLiteral("零售"));
    edHANGYEFANWEI_PILING = formkit::radioButton(page, QStringLiteral("edHANGYEFANWEI_PILING"), QStringLiteral("批零兼营"));
    auto *modes = new QWidget(page);
    modes->setObjectName(QStringLiteral("JINGYINGFANGSHI"));
    auto *mh = new QHBoxLayout(modes);
    mh->setContentsMargins(0, 0, 0, 0);
    auto *g = new QButtonGroup(modes);
    for (QRadioButton *r : {edHANGYEFANWEI_PIFA, edHANGYEFANWEI_LINGSHOU, edHANGYEFANWEI_PILING}) {
        g->addButton(r);
        mh->addWidget(r);
    }
    mh->addStretch();
    form->addRow(paraLabel("经营方式"), modes);
    cbIFSHOWRIGHTPANEL = new QCheckBox(paraLabel("VIP是否显示右边栏目"), page);
    cbIFSHOWRIGHTPANEL->setObjectName(QStringLiteral("cbIFSHOWRIGHTPANEL"));
    form->addRow(QString(), cbIFSHOWRIGHTPANEL);
    return page;
}

void TFRMSYSSETTING::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFRMSYSSETTING::FormShow()
{
    edPRINTERNAME->clear();
    edPRINTERNAME->addItem(QString());
    edPRINTERNAME->addItems(QPrinterInfo::availablePrinterNames());
    m_shownValues.clear();
    for (const SysParaKey &k : SysParaKeys())
        if (k.page != SysParaPage::None)
            showParameter(k, SysParaValue(gSysParas, k));
    pc->setCurrentIndex(0);
    billgrid->setColumnHidden(0, true);
    for (auto [s, e] : {std::pair{udtiaomaqty, edtiaomaqty}, std::pair{udDefRowCount, edDefRowCount},
                        std::pair{udBILLNODECIMAL, edBILLNODECIMAL}}) {
        const QString keep = e->text();
        if (const auto v = ParseInt32(keep)) {
            const QSignalBlocker block(s);
            s->setValue(*v);
        }
        e->setText(keep);
    }

    const bool read = formkit::guarded("TFRMSYSSETTING::FormShow", [&] {
        DataSet ds;
        if (!DATASRV_OpenDataSet(adminsql::CompanyRowSQL(), ds)) {
            msg::showReadFailure();
            return;
        }
        if (!ds.isEmpty()) {
            ds.first();
            for (const auto &[e, f] : companyFields())
                e->setText(ds.text(QString::fromLatin1(f)));
        }
        if (!LoadBillTypes())
            msg::showReadFailure();
    });
    if (!read)
        msg::showReadFailure();
}

bool TFRMSYSSETTING::LoadBillTypes()
{
    billgrid->setRowCount(0);
    DataSet ds;
    if (!DATASRV_OpenDataSet(adminsql::BillKindsSQL(), ds))
        return false;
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
    return true;
}

bool TFRMSYSSETTING::precisionExit(QComboBox *combo)
{
    const QString sample = PrecisionSample(combo->currentText());
    sampleOf(combo)->setText(sample);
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
    const SysParaKey *k = FindSysParaKey(QString::fromUtf8(key));
    pc->setCurrentIndex(int(k->page));
    controlOf(*k)->setFocus();
}

bool TFRMSYSSETTING::runChecks()
{
    auto blankTo = [](QLineEdit *e, const char *value) {
        if (e->text().trimmed().isEmpty())
            e->setText(QString::fromLatin1(value));
    };
    auto number = [](QLineEdit *e) { return ParseNumber(e->text().trimmed(), EmptyText::IsError); };
    auto isNumber = [](QLineEdit *e) { return IsFloat(e->text().trimmed()); };

    if (cbBILLNOSTYLE->currentIndex() < 0)
        cbBILLNOSTYLE->setCurrentIndex(0);

    blankTo(edDefRowCount, "11");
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

    if (!edTIAOMAINPUTQTY->text().trimmed().isEmpty() && !isNumber(edTIAOMAINPUTQTY))
        return refuse("条码自动输入数量", QStringLiteral("“条码开单自动输入数量”输入错误，请更正!")), false;

    blankTo(edGuigeToQtyFM, "1");
    if (!isNumber(edGuigeToQtyFM))
        return refuse("推导计算数量后分母参数", QStringLiteral("分母参数设置错误，必须输入数字!")), false;
    return true;
}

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
    Q_ASSERT(w);
    return w;
}

void TFRMSYSSETTING::showParameter(const SysParaKey &k, const QString &value)
{
    m_shownValues.insert(QString::fromUtf8(k.key), value);
    QWidget *w = controlOf(k);
    auto *combo = qobject_cast<QComboBox *>(w);
    const QList<QRadioButton *> radios = w->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
    switch (k.kind) {
    case SysParaKind::Text:
        static_cast<QLineEdit *>(w)->setText(value);
        break;
    case SysParaKind::Flag:
        if (auto *check = qobject_cast<QCheckBox *>(w))
            check->setChecked(IsOn(value));
        else
            selectPair(value, static_cast<QAbstractButton *>(w), otherOfPair(static_cast<QAbstractButton *>(w)));
        break;
    case SysParaKind::Choice:
    case SysParaKind::ChoiceOrFirst:
        selectText(combo, value);
        break;
    case SysParaKind::Pattern:
        combo->setEditText(value.isEmpty() ? QString::fromUtf8(k.blankSavesAs) : value);
        sampleOf(combo)->setText(PrecisionSample(combo->currentText()));
        break;
    case SysParaKind::Colour: {
        const QString v = value.trimmed();
        int i = -1;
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
        if (const auto style = ParseInt32(value); style && *style >= 1 && *style <= combo->count())
            combo->setCurrentIndex(*style - 1);
        else
            combo->setCurrentIndex(-1);
        break;
    case SysParaKind::Printer:
        selectText(combo, value);
        if (value.trimmed().isEmpty())
            combo->setCurrentIndex(-1);
        break;
    case SysParaKind::RadioIndex:
        for (int i = 0; i < radios.size(); ++i)
            if (value == QString::number(i))
                radios[i]->setChecked(true);
        break;
    case SysParaKind::RadioText:
        for (QRadioButton *r : radios)
            if (value == r->text())
                r->setChecked(true);
        break;
    }
}

QString TFRMSYSSETTING::parameterOf(const SysParaKey &k) const
{
    QWidget *w = controlOf(k);
    const auto *combo = qobject_cast<const QComboBox *>(w);
    const QList<QRadioButton *> radios = w->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
    const QString blank = QString::fromUtf8(k.blankSavesAs);
    auto orBlank = [&blank](const QString &t) { return t.trimmed().isEmpty() && !blank.isEmpty() ? blank : t; };
    switch (k.kind) {
    case SysParaKind::Text:
        return orBlank(static_cast<const QLineEdit *>(w)->text());
    case SysParaKind::Flag:
        return FlagText(static_cast<const QAbstractButton *>(w)->isChecked());
    case SysParaKind::Choice:
    case SysParaKind::Printer:
        return combo->currentText();
    case SysParaKind::ChoiceOrFirst:
        return combo->currentIndex() < 0 ? combo->itemText(0) : combo->currentText();
    case SysParaKind::Pattern:
        return orBlank(combo->currentText());
    case SysParaKind::Colour:
        return combo->currentIndex() < 0 ? blank : combo->currentText();
    case SysParaKind::Numbering:
        return QString::number(combo->currentIndex() + 1);
    case SysParaKind::RadioIndex:
    case SysParaKind::RadioText:
        // No button chosen: the value shown on opening is kept.
        for (int i = 0; i < radios.size(); ++i)
            if (radios[i]->isChecked())
                return k.kind == SysParaKind::RadioIndex ? QString::number(i) : radios[i]->text();
        return m_shownValues.value(QString::fromUtf8(k.key));
    }
    return QString();
}

QList<std::pair<QLineEdit *, const char *>> TFRMSYSSETTING::companyFields() const
{
    return {{edCName, "FCName"},   {edCAddress, "FCAddress"},       {edCPhone, "FCPhone"},   {edCFax, "FCFax"},
            {edCLinker, "FCLinker"}, {edCMail, "FCMail"},           {edCHttp, "FCHttp"},     {edCSimpleName, "FCSimpleName"},
            {edBank, "FBank"},     {edAccount, "FAccount"},         {edShuihao, "FShuihao"}};
}

QLabel *TFRMSYSSETTING::sampleOf(const QComboBox *combo) const
{
    return combo == edqtyround ? lqtysample : combo == edpriceround ? lpricesample : ljinesample;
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
    if (!guarded("TFRMSYSSETTING::btnsaveClick", [&] {
        if (!runChecks())
            return;
        const QStringList statements = SaveStatements();
        if (statements.isEmpty())
            return;
        const QList<ParaValue> values = ParameterValues();
        btnsave->setEnabled(false);
        const bool ok = msg::sendBatch(statements);
        btnsave->setEnabled(true);
        if (ok) {
            applyToMemory(values);
            l_IFOK = true;
            accept();
        }
    })) {
        btnsave->setEnabled(true);
        msg::showWriteFailure();
    }
}

void TFRMSYSSETTING::btnvacuumdatabaseClick()
{
    if (!guarded("TFRMSYSSETTING::btnvacuumdatabaseClick", [&] {
        if (m_vacuum->running())
            return;
        if (!CheckPermission(0, 0)) {
            msg::showNoPermission();
            return;
        }
        const QString question = QStringLiteral(
            "整理数据库前，请仔细阅读以下提示信息：\r1、本功能可以清理数据库使用一段时间后生成的垃圾，\r   有助于解决 no allow "
            "execute concurrently异常；\r2、使用本功能前，请检查是否因网速影响本软件运作；\r3、在存取数据速度明显变慢时，可以尝试使用"
            "此功能；\r4、本软件采用高效数据库结构，无需频繁使用此功能；\r5、若有什么不可解决之问题，请联系我司在线客服吧。\r\r继续整理"
            "数据库吗？");
        if (!ui::question(msg::caption(), question))
            return;
        btnvacuumdatabase->setEnabled(false);
        m_vacuum->start(QStringLiteral("正在整理数据库，请稍候..."), [] { return DATASRV_VacuumDataBase() ? 1 : 0; },
                        [this](int ok) {
                            btnvacuumdatabase->setEnabled(true);
                            if (ok)
                                ui::information(msg::caption(), QStringLiteral("数据库整理成功。"));
                        });
    }))
        btnvacuumdatabase->setEnabled(true);
}

void TFRMSYSSETTING::btnprintregisterClick()
{
    if (RegisterReportEngine())
        ui::information(msg::caption(), QStringLiteral("打印控件重新注册成功。"));
    else
        ui::error(msg::caption(), QStringLiteral("注册失败，请联系系统管理员！"));
}

void TFRMSYSSETTING::sbbilleditClick()
{
    if (!guarded("TFRMSYSSETTING::sbbilleditClick", [&] {
        const int row = billgrid->currentRow();
        if (row < 0 || !billgrid->item(row, 0))
            return;
        const QString typeId = billgrid->item(row, 0)->text().trimmed();
        if (!IsInt(typeId))
            return;
        TfrmBillInfoEdit dialog(this);
        dialog.TYPEID = typeId;
        ui::execModal(&dialog);
        if (dialog.l_IFOK && !LoadBillTypes())
            msg::showReadFailure();
    }))
        msg::showReadFailure();
}

} // namespace tavrin
