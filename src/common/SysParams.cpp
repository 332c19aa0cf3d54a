/*
 * Holds the one table of system parameters and the fixed lists that the settings window offers.
 * SysParaKeys builds its rows once, on the first call, as a function-local static, so
 * FindSysParaKey can hand out pointers into them that stay valid. Rows written with only key,
 * value and default keep the struct defaults: Text kind and page None, so the window does not edit
 * them. FindSysParaKey finds a row by its name, SysParaLabel reads that row's label, and
 * SysParaValue and SetSysParaValue pass the row's SysPara on to TSysParas.
 */
#include "common/SysParams.h"

namespace tavrin {

namespace {

using P = SysPara;
using K = SysParaKind;
using G = SysParaPage;

// The yes/no pair of a Flag: "<name>_yes" 是 and "<name>_no" 否, or the buttons given.
QList<SysParaButton> yesNo(const char *yes, const char *no)
{
    // Each button is {objectName, caption, value}. The yes button stores "1" and the no button
    // "0", and because the window checks the first button when it opens, yes starts checked.
    // Callers may pass any objectNames, as the CON_CUSTOMER_TYPE_1/_0 pair does.
    return {{yes, "是", "1"}, {no, "否", "0"}};
}

} // namespace

const QStringList &PrecisionPatterns()
{
    // These are the choices of the Pattern kind's editable combo box, so a saved pattern may also
    // be one typed by hand. PatternDecimals reads any of them, for example "#,##0.000" as 3; a
    // blank box saves the row's "#0.00".
    static const QStringList l{"#0", "#0.0", "#0.00", "#0.000", "#0.0000",
                               "#,##0", "#,##0.0", "#,##0.00", "#,##0.000", "#,##0.0000"};
    return l;
}

const QStringList &NumberingStyles()
{
    // The Numbering kind stores a 1-based position in this list, not the text. The order of these
    // entries is therefore what a stored style number refers to, and inserting or reordering one
    // changes the meaning of every stored value.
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

const QStringList &Industries()
{
    // The text is split at ASCII commas into 40 entries, so an entry holding a comma would become
    // two. The list becomes the items of the 行业范围 row, a Choice that saves "" when none is chosen.
    static const QStringList l = QStringLiteral(
        "商品贸易,数码电器,家用电器,建材行业,电子电工,文体用品,五金机械,农副产品,电脑耗材,食品饮料,日用百货,家具制品,"
        "汽配行业,母婴用品,服装鞋帽,音像图书,安防器材,通讯设备,劳保用品,灯饰行业,玩具礼品,家居用品,影视器材,美妆护理,"
        "手机家电,珠宝首饰,户外用品,运动用品,厨卫用品,烟酒销售,纸箱行业,印刷制品,模具行业,床上用品,手机配件,水果生鲜,"
        "服饰辅料,工业材料,酒店用品,其他行业").split(QLatin1Char(','));
    return l;
}

const QStringList &ColourNames()
{
    // These are the names offered for the Colour kind; the two title-bar colour rows save
    // "clWhite" for a blank control.
    static const QStringList l{"clBlack", "clMaroon", "clGreen", "clOlive", "clNavy", "clPurple", "clTeal",
                               "clGray", "clSilver", "clRed", "clLime", "clYellow", "clBlue", "clFuchsia",
                               "clAqua", "clWhite", "clMoneyGreen", "clSkyBlue", "clCream", "clMedGray"};
    return l;
}

const QList<SysParaKey> &SysParaKeys()
{
    // The list is built once, on the first call; Industries() is called during that build, and the
    // row keeps its own copy of the list. Positional rows fill key, para and defaultValue, plus
    // kind when a fourth value is given. The order of the list is the order in which the window
    // saves the parameters. Where a row stands on its page is set by its place, and rows that
    // share a place, such as the two title colours at 11, stand side by side.
    static const QList<SysParaKey> keys = {
        {.key = "数量精度", .para = P::qtyround, .defaultValue = "", .kind = K::Pattern, .page = G::Basic,
         .control = "edqtyround", .label = "数量精度:", .blankSavesAs = "#0.00", .place = 1},
        {.key = "单价精度", .para = P::priceround, .defaultValue = "", .kind = K::Pattern, .page = G::Basic,
         .control = "edpriceround", .label = "单价精度:", .blankSavesAs = "#0.00", .place = 2},
        {.key = "金额精度", .para = P::jineround, .defaultValue = "", .kind = K::Pattern, .page = G::Basic,
         .control = "edjineround", .label = "金额精度:", .blankSavesAs = "#0.00", .place = 3},
        {"CUSTOMERID", P::CUSTOMERID, "999999"},
        {.key = "条形码最短长度", .para = P::tiaomaweishu, .defaultValue = "", .kind = K::Text, .page = G::Basic,
         .control = "edtiaomaqty", .label = "条形码构成的最少位数:", .place = 5,
         .arrows = {"udtiaomaqty", 3, 20, 2}},
        {.key = "启用条码功能", .para = P::tiaomastart, .defaultValue = "", .kind = K::Flag, .page = G::Basic,
         .control = "cbtiaomastart", .label = "启用条码功能", .place = 4},
        {.key = "保存成功,自动开新单", .para = P::AutoNewBill, .defaultValue = "", .kind = K::Flag, .page = G::Basic,
         .control = "AutoNewBill", .label = "单据保存成功时，自动开新单:", .place = 6,
         .buttons = yesNo("AutoNewBill_yes", "AutoNewBill_no")},
        {.key = "自动保存与获取发货价", .para = P::AutoGetSaveFHPrice, .defaultValue = "", .kind = K::Flag,
         .page = G::Bill, .control = "AutoFillPrice", .label = "发货单自动获取单价和成本价:", .place = 1,
         .buttons = yesNo("AutoFillPrice_yes", "AutoFillPrice_no")},
        {.key = "发货时单据单价来源于", .para = P::FHPriceSource, .defaultValue = "", .kind = K::Choice, .page = G::Bill,
         .control = "edPriceSource", .label = "发货单自动获取的单价来源于:", .place = 3,
         .items = {QStringLiteral("零售价"), QStringLiteral("批发价"), QStringLiteral("最近该产品售价"),
                   QStringLiteral("最近该客户售价")}},
        {.key = "默认单据行数", .para = P::DefRowCount, .defaultValue = "", .kind = K::Text, .page = G::Basic,
         .control = "edDefRowCount", .label = "开新单时默认单据行数:", .place = 7,
         .arrows = {"udDefRowCount", 3, 99, 2}},
        {.key = "单据编号方式", .para = P::BILLNOSTYLE, .defaultValue = "", .kind = K::Numbering, .page = G::Number,
         .control = "cbBILLNOSTYLE", .label = "单据编号方式:", .place = 3},
        {.key = "单据编号流水号位数", .para = P::BILLNODECIMAL, .defaultValue = "", .kind = K::Text, .page = G::Number,
         .control = "edBILLNODECIMAL", .label = "流水编号位数:", .place = 1,
         .arrows = {"udBILLNODECIMAL", 2, 10, 2}},
        {.key = "推导计算数量后分母参数", .para = P::GuigeToQtyFM, .defaultValue = "", .kind = K::Text,
         .page = G::Bill, .control = "edGuigeToQtyFM", .label = "推导性数量计算时的分母:", .blankSavesAs = "1",
         .place = 4},
        // Default: the settings file's update-information location (see ApplySysParaDefaults).
        {"inf文件的互联网路径VIP", P::UPDATEINF4VIP, ""},
        {.key = "推导性数量的算法", .para = P::TUIDAOSUANFA, .defaultValue = "", .kind = K::RadioIndex,
         .page = G::Bill, .control = "TUIDAOSUANFA", .label = "推导性数量的算法:", .place = 5,
         .buttons = {{"TUIDAOSUANFA_0", "①*②*③*④", "0"}, {"TUIDAOSUANFA_1", "①+②+③+④", "1"},
                     {"TUIDAOSUANFA_2", "①-②-③-④", "2"}, {"TUIDAOSUANFA_3", "①+②-③-④", "3"},
                     {"TUIDAOSUANFA_4", "①*②+③*④", "4"}, {"TUIDAOSUANFA_5", "①*②+③+④", "5"}}},
        {.key = "起始单号", .para = P::BEGINBILLNO, .defaultValue = "0", .kind = K::Text, .page = G::Number,
         .control = "edBEGINBILLNO", .label = "起始单号:", .place = 2},
        {.key = "条码自动输入数量", .para = P::TIAOMAINPUTQTY, .defaultValue = "", .kind = K::Text, .page = G::Basic,
         .control = "edTIAOMAINPUTQTY", .label = "条码开单自动输入数量:", .place = 8},
        {"短信平台账号", P::SMS_ACCOUNT, ""},
        {"短信平台密码", P::SMS_PASSWORD, ""},
        {"短信末尾签名", P::SMS_QIANMING, ""},
        {"短信产品ID", P::SMS_PRODUCTID, ""},
        {.key = "控制低于最低价格", .para = P::CON_LOWESTPRICE, .defaultValue = "", .kind = K::Flag, .page = G::Basic,
         .control = "CON_LOWESTPRICE", .label = "低于最低价格时:", .place = 9,
         .buttons = {{"CON_LOWESTPRICE_0", "不提示,允许开单", "0"}, {"CON_LOWESTPRICE_1", "提示,禁止开单", "1"}}},
        {.key = "自动保存与获取进货价", .para = P::AutoGetSaveJHPrice, .defaultValue = "", .kind = K::Flag,
         .page = G::Bill, .control = "AutoSaveJH", .label = "进货单自动获取单价:", .place = 2,
         .buttons = yesNo("AutoSaveJH_yes", "AutoSaveJH_no")},
        {.key = "使用产品拼音码录入", .para = P::USECP_PYM, .defaultValue = "", .kind = K::Flag, .page = G::Basic,
         .control = "USECP_PYM", .label = "开单时，是否使用拼音码快捷录入方式:", .place = 10,
         .buttons = yesNo("USECP_PYM_yes", "USECP_PYM_no")},
        {.key = "主界面标题栏颜色从", .para = P::MAINFORM_TITLE_COLOR, .defaultValue = "", .kind = K::Colour,
         .page = G::Basic, .control = "C_MAINFORM_TITLE_COLOR", .label = "主界面标题栏颜色设置      从:",
         .blankSavesAs = "clWhite", .place = 11},
        {.key = "主界面标题栏颜色到", .para = P::MAINFORM_TITLE_COLORTO, .defaultValue = "", .kind = K::Colour,
         .page = G::Basic, .control = "C_MAINFORM_TITLE_COLORTO", .label = "到:", .blankSavesAs = "clWhite",
         .place = 11},
        {.key = "表格中回车到下一行时定位列", .para = P::ENTERTOCOLUMN, .defaultValue = "拼音码列",
         .kind = K::ChoiceOrFirst, .page = G::Bill, .control = "cbENTERTOCOLUMN",
         .label = "表格中回车跳到下一行时，定位列:", .place = 6,
         .items = {QStringLiteral("拼音码列"), QStringLiteral("商品编码列"), QStringLiteral("商品名称列")}},
        {.key = "录入完物料后自动定位列", .para = P::MATERIALTOCOLUMN, .defaultValue = "数量列",
         .kind = K::ChoiceOrFirst, .page = G::Bill, .control = "cbMATERIALTOCOLUMN",
         .label = "选择或录入完物料后，自动定位列:", .place = 7,
         .items = {QStringLiteral("数量列"), QStringLiteral("推导性数量1列"), QStringLiteral("计量单位列")}},
        {"CP_COLWIDTH_PYM", P::CP_COLWIDTH_PYM, ""},
        {"CP_COLWIDTH_NAME", P::CP_COLWIDTH_NAME, ""},
        {"CP_COLWIDTH_XHGG", P::CP_COLWIDTH_XHGG, ""},
        // Crosswise on purpose: the width key fills the "height" value and the other way round;
        // the main window reads them the same crosswise way.
        {"主界面上的PANEL的宽度设置", P::P_MAIN_ONE_HEIGHT, "135"},
        {"主界面上的PANEL的高度设置", P::P_MAIN_ONE_WIDTH, "120"},
        {.key = "选择时是否控制商户类型", .para = P::CON_CUSTOMER_TYPE, .defaultValue = "0", .kind = K::Flag,
         .page = G::Basic, .control = "CON_CUSTOMER_TYPE", .label = "开单时，是否区分客户与供应商的选择:", .place = 12,
         .buttons = yesNo("CON_CUSTOMER_TYPE_1", "CON_CUSTOMER_TYPE_0")},
        {.key = "录入完数量自动跳到下一行", .para = P::CON_AFTER_QTY_NEWLINE, .defaultValue = "", .kind = K::Flag,
         .page = G::Bill, .control = "CON_AFTER_QTY_NEWLINE",
         .label = "录入完数量后，自动跳到下一行（当有价格时触发）:", .place = 8,
         .buttons = yesNo("CON_AFTER_QTY_NEWLINE_1", "CON_AFTER_QTY_NEWLINE_0")},
        {.key = "发货单开单日期增加天数", .para = P::ADDBILLDATE, .defaultValue = "0", .kind = K::Text,
         .page = G::Basic, .control = "edADDBILLDATE", .label = "开新单时日期提前天数:", .place = 13,
         .hint = "仅对销售单据有效"},
        {"微信总开关", P::WX_SWITCH, "0", K::Flag},   // shared with the token thread
        {.key = "默认打印机", .para = P::PRINTERNAME, .defaultValue = "", .kind = K::Printer, .page = G::Number,
         .control = "edPRINTERNAME", .label = "默认打印机:", .place = 4},
        {.key = "下载资料到本地", .para = P::DOWNLOADZILIAO, .defaultValue = "0", .kind = K::Flag, .page = G::Basic,
         .control = "DOWNLOADZILIAO", .label = "软件启动时，是否预先读取商品、客户等资料:", .place = 14,
         .buttons = yesNo("DOWNLOADZILIAO_1", "DOWNLOADZILIAO_0")},
        {"是否启用积分管理", P::IFJIFENGUANLI, "", K::Flag},
        {"积分多少元可积一分", P::HOWMUCHJIFEN, "1"},
        {"积分管理积分方式", P::JIFENSTYLE, "1"},
        {"操作日志保留天数", P::RIZHISTAYDAYS, "30"},
        {.key = "VIP是否显示右边栏目", .para = P::IFSHOWRIGHTPANEL, .defaultValue = "", .kind = K::Flag,
         .page = G::Company, .control = "cbIFSHOWRIGHTPANEL", .label = "显示主界面右边栏目", .place = 3},
        {.key = "经营方式", .para = P::JINGYINGFANGSHI, .defaultValue = "", .kind = K::RadioText, .page = G::Company,
         .control = "JINGYINGFANGSHI", .label = "经营方式:", .place = 2,
         .buttons = {{"edHANGYEFANWEI_PIFA", "批发", "批发"}, {"edHANGYEFANWEI_LINGSHOU", "零售", "零售"},
                     {"edHANGYEFANWEI_PILING", "批零兼营", "批零兼营"}}},
        {.key = "行业范围", .para = P::HANGYEFANWEI, .defaultValue = "", .kind = K::Choice, .page = G::Company,
         .control = "edHANGYEFANWEI", .label = "行业范围:", .place = 1, .items = Industries()},
    };
    return keys;
}

const SysParaKey *FindSysParaKey(const QString &key)
{
    // This is a linear scan in table order that compares the UTF-8 decoded key exactly, so case
    // and blanks count. If a key were listed twice, the first row would be returned.
    for (const SysParaKey &k : SysParaKeys())
        if (key == QString::fromUtf8(k.key))
            return &k;
    return nullptr;
}

QString SysParaLabel(const char *key)
{
    const SysParaKey *k = FindSysParaKey(QString::fromUtf8(key));
    // An unknown key and a row without a label both give an empty string, so the caller cannot
    // tell the two apart.
    return k && k->label ? QString::fromUtf8(k->label) : QString();
}

QString SysParaValue(const TSysParas &paras, const SysParaKey &key)
{
    // Only the row's para picks the value; the key text plays no part. So the row
    // "主界面上的PANEL的宽度设置" reads the P_MAIN_ONE_HEIGHT value, because of the crosswise mapping above.
    return paras.text(key.para);
}

void SetSysParaValue(TSysParas &paras, const SysParaKey &key, const QString &value)
{
    // Only the row's para is used, and the value is passed on as it stands; kind, items and arrows
    // play no part here.
    paras.set(key.para, value);
}

} // namespace tavrin
