#include "common/SysParams.h"

namespace tavrin {

const QList<SysParaKey> &SysParaKeys()
{
    using P = SysPara;
    using K = SysParaKind;
    using G = SysParaPage;
    static const QList<SysParaKey> keys = {
        {"数量精度", P::qtyround, "", K::Pattern, G::Basic, "edqtyround", "数量精度:", "#0.00"},
        {"单价精度", P::priceround, "", K::Pattern, G::Basic, "edpriceround", "单价精度:", "#0.00"},
        {"金额精度", P::jineround, "", K::Pattern, G::Basic, "edjineround", "金额精度:", "#0.00"},
        {"CUSTOMERID", P::CUSTOMERID, "999999"},
        {"条形码最短长度", P::tiaomaweishu, "", K::Text, G::Basic, "edtiaomaqty", "条形码构成的最少位数:"},
        {"启用条码功能", P::tiaomastart, "", K::Flag, G::Basic, "cbtiaomastart", "启用条码功能"},
        {"保存成功,自动开新单", P::AutoNewBill, "", K::Flag, G::Basic, "AutoNewBill_yes", "单据保存成功时，自动开新单:"},
        {"自动保存与获取发货价", P::AutoGetSaveFHPrice, "", K::Flag, G::Bill, "AutoFillPrice_yes",
         "发货单自动获取单价和成本价:"},
        {"发货时单据单价来源于", P::FHPriceSource, "", K::Choice, G::Bill, "edPriceSource", "发货单自动获取的单价来源于:"},
        {"默认单据行数", P::DefRowCount, "", K::Text, G::Basic, "edDefRowCount", "开新单时默认单据行数:"},
        {"单据编号方式", P::BILLNOSTYLE, "", K::Numbering, G::Number, "cbBILLNOSTYLE", "单据编号方式:"},
        {"单据编号流水号位数", P::BILLNODECIMAL, "", K::Text, G::Number, "edBILLNODECIMAL", "流水编号位数:"},
        {"推导计算数量后分母参数", P::GuigeToQtyFM, "", K::Text, G::Bill, "edGuigeToQtyFM", "推导性数量计算时的分母:", "1"},
        // Default: the settings file's update-information location (see ApplySysParaDefaults).
        {"inf文件的互联网路径VIP", P::UPDATEINF4VIP, ""},
        {"推导性数量的算法", P::TUIDAOSUANFA, "", K::RadioIndex, G::Bill, "TUIDAOSUANFA", "推导性数量的算法:"},
        {"起始单号", P::BEGINBILLNO, "0", K::Text, G::Number, "edBEGINBILLNO", "起始单号:"},
        {"条码自动输入数量", P::TIAOMAINPUTQTY, "", K::Text, G::Basic, "edTIAOMAINPUTQTY", "条码开单自动输入数量:"},
        {"短信平台账号", P::SMS_ACCOUNT, ""},
        {"短信平台密码", P::SMS_PASSWORD, ""},
        {"短信末尾签名", P::SMS_QIANMING, ""},
        {"短信产品ID", P::SMS_PRODUCTID, ""},
        {"控制低于最低价格", P::CON_LOWESTPRICE, "", K::Flag, G::Basic, "CON_LOWESTPRICE_1", "低于最低价格时:"},
        {"自动保存与获取进货价", P::AutoGetSaveJHPrice, "", K::Flag, G::Bill, "AutoSaveJH_yes", "进货单自动获取单价:"},
        {"使用产品拼音码录入", P::USECP_PYM, "", K::Flag, G::Basic, "USECP_PYM_yes", "开单时，是否使用拼音码快捷录入方式:"},
        {"主界面标题栏颜色从", P::MAINFORM_TITLE_COLOR, "", K::Colour, G::Basic, "C_MAINFORM_TITLE_COLOR",
         "主界面标题栏颜色设置      从:", "clWhite"},
        {"主界面标题栏颜色到", P::MAINFORM_TITLE_COLORTO, "", K::Colour, G::Basic, "C_MAINFORM_TITLE_COLORTO", "到:",
         "clWhite"},
        {"表格中回车到下一行时定位列", P::ENTERTOCOLUMN, "拼音码列", K::ChoiceOrFirst, G::Bill, "cbENTERTOCOLUMN",
         "表格中回车跳到下一行时，定位列:"},
        {"录入完物料后自动定位列", P::MATERIALTOCOLUMN, "数量列", K::ChoiceOrFirst, G::Bill, "cbMATERIALTOCOLUMN",
         "选择或录入完物料后，自动定位列:"},
        {"CP_COLWIDTH_PYM", P::CP_COLWIDTH_PYM, ""},
        {"CP_COLWIDTH_NAME", P::CP_COLWIDTH_NAME, ""},
        {"CP_COLWIDTH_XHGG", P::CP_COLWIDTH_XHGG, ""},
        // Crosswise on purpose: the width key fills the "height" field and the other way round;
        // the main window reads them the same crosswise way.
        {"主界面上的PANEL的宽度设置", P::P_MAIN_ONE_HEIGHT, "135"},
        {"主界面上的PANEL的高度设置", P::P_MAIN_ONE_WIDTH, "120"},
        {"选择时是否控制商户类型", P::CON_CUSTOMER_TYPE, "0", K::Flag, G::Basic, "CON_CUSTOMER_TYPE_1",
         "开单时，是否区分客户与供应商的选择:"},
        {"录入完数量自动跳到下一行", P::CON_AFTER_QTY_NEWLINE, "", K::Flag, G::Bill, "CON_AFTER_QTY_NEWLINE_1",
         "录入完数量后，自动跳到下一行（当有价格时触发）:"},
        {"发货单开单日期增加天数", P::ADDBILLDATE, "0", K::Text, G::Basic, "edADDBILLDATE", "开新单时日期提前天数:"},
        {"微信总开关", P::WX_SWITCH, "0", K::Flag},   // shared with the token thread
        {"默认打印机", P::PRINTERNAME, "", K::Printer, G::Number, "edPRINTERNAME", "默认打印机:"},
        {"下载资料到本地", P::DOWNLOADZILIAO, "0", K::Flag, G::Basic, "DOWNLOADZILIAO_1",
         "软件启动时，是否预先读取商品、客户等资料:"},
        {"是否启用积分管理", P::IFJIFENGUANLI, "", K::Flag},
        {"积分多少元可积一分", P::HOWMUCHJIFEN, "1"},
        {"积分管理积分方式", P::JIFENSTYLE, "1"},
        {"操作日志保留天数", P::RIZHISTAYDAYS, "30"},
        {"VIP是否显示右边栏目", P::IFSHOWRIGHTPANEL, "", K::Flag, G::Company, "cbIFSHOWRIGHTPANEL", "显示主界面右边栏目"},
        {"经营方式", P::JINGYINGFANGSHI, "", K::RadioText, G::Company, "JINGYINGFANGSHI", "经营方式:"},
        {"行业范围", P::HANGYEFANWEI, "", K::Choice, G::Company, "edHANGYEFANWEI", "行业范围:"},
    };
    return keys;
}

const SysParaKey *FindSysParaKey(const QString &key)
{
    for (const SysParaKey &k : SysParaKeys())
        if (key == QString::fromUtf8(k.key))
            return &k;
    return nullptr;
}

QString SysParaLabel(const char *key)
{
    const SysParaKey *k = FindSysParaKey(QString::fromUtf8(key));
    return k && k->label ? QString::fromUtf8(k->label) : QString();
}

QString SysParaValue(const TSysParas &paras, const SysParaKey &key)
{
    return paras.text(key.para);
}

void SetSysParaValue(TSysParas &paras, const SysParaKey &key, const QString &value)
{
    paras.set(key.para, value);
}

} // namespace tavrin
