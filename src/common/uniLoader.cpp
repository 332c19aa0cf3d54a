#include "common/uniLoader.h"

#include "common/BillKinds.h"
#include "common/Messages.h"
#include "common/Settings.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

#include <array>

namespace tavrin {
namespace {


// The six placeholders the cache references point at until the caches are loaded.
std::array<DataSet, 6> &placeholders()
{
    static std::array<DataSet, 6> sets;
    return sets;
}

} // namespace

const QList<SysParaKey> &SysParaKeys()
{
    using P = TSysParas;
    static const QList<SysParaKey> keys = {
        {"数量精度", &P::qtyround, ""},
        {"单价精度", &P::priceround, ""},
        {"金额精度", &P::jineround, ""},
        {"CUSTOMERID", &P::CUSTOMERID, "999999"},
        {"条形码最短长度", &P::tiaomaweishu, ""},
        {"启用条码功能", &P::tiaomastart, ""},
        {"保存成功,自动开新单", &P::AutoNewBill, ""},
        {"自动保存与获取发货价", &P::AutoGetSaveFHPrice, ""},
        {"发货时单据单价来源于", &P::FHPriceSource, ""},
        {"默认单据行数", &P::DefRowCount, ""},
        {"单据编号方式", &P::BILLNOSTYLE, ""},
        {"单据编号流水号位数", &P::BILLNODECIMAL, ""},
        {"推导计算数量后分母参数", &P::GuigeToQtyFM, ""},
        // Default: the settings file's update-information location (see ApplySysParaDefaults).
        {"inf文件的互联网路径VIP", &P::UPDATEINF4VIP, ""},
        {"推导性数量的算法", &P::TUIDAOSUANFA, ""},
        {"起始单号", &P::BEGINBILLNO, "0"},
        {"条码自动输入数量", &P::TIAOMAINPUTQTY, ""},
        {"短信平台账号", &P::SMS_ACCOUNT, ""},
        {"短信平台密码", &P::SMS_PASSWORD, ""},
        {"短信末尾签名", &P::SMS_QIANMING, ""},
        {"短信产品ID", &P::SMS_PRODUCTID, ""},
        {"控制低于最低价格", &P::CON_LOWESTPRICE, ""},
        {"自动保存与获取进货价", &P::AutoGetSaveJHPrice, ""},
        {"使用产品拼音码录入", &P::USECP_PYM, ""},
        {"主界面标题栏颜色从", &P::MAINFORM_TITLE_COLOR, ""},
        {"主界面标题栏颜色到", &P::MAINFORM_TITLE_COLORTO, ""},
        {"表格中回车到下一行时定位列", &P::ENTERTOCOLUMN, "拼音码列"},
        {"录入完物料后自动定位列", &P::MATERIALTOCOLUMN, "数量列"},
        {"CP_COLWIDTH_PYM", &P::CP_COLWIDTH_PYM, ""},
        {"CP_COLWIDTH_NAME", &P::CP_COLWIDTH_NAME, ""},
        {"CP_COLWIDTH_XHGG", &P::CP_COLWIDTH_XHGG, ""},
        // Crosswise on purpose: the width key fills the "height" field and the other way round;
        // the main window reads them the same crosswise way.
        {"主界面上的PANEL的宽度设置", &P::P_MAIN_ONE_HEIGHT, "135"},
        {"主界面上的PANEL的高度设置", &P::P_MAIN_ONE_WIDTH, "120"},
        {"选择时是否控制商户类型", &P::CON_CUSTOMER_TYPE, "0"},
        {"录入完数量自动跳到下一行", &P::CON_AFTER_QTY_NEWLINE, ""},
        {"发货单开单日期增加天数", &P::ADDBILLDATE, "0"},
        {"微信总开关", nullptr, "0"},   // WX_SWITCH: shared with the token thread, see below
        {"默认打印机", &P::PRINTERNAME, ""},
        {"下载资料到本地", &P::DOWNLOADZILIAO, "0"},
        {"是否启用积分管理", &P::IFJIFENGUANLI, ""},
        {"积分多少元可积一分", &P::HOWMUCHJIFEN, "1"},
        {"积分管理积分方式", &P::JIFENSTYLE, "1"},
        {"操作日志保留天数", &P::RIZHISTAYDAYS, "30"},
        {"VIP是否显示右边栏目", &P::IFSHOWRIGHTPANEL, ""},
        {"经营方式", &P::JINGYINGFANGSHI, ""},
        {"行业范围", &P::HANGYEFANWEI, ""},
    };
    return keys;
}

namespace {

QString fieldValue(const TSysParas &p, const SysParaKey &k)
{
    return k.field ? p.*(k.field) : p.WX_SWITCH.get();
}

void setFieldValue(TSysParas &p, const SysParaKey &k, const QString &v)
{
    if (k.field)
        p.*(k.field) = v;
    else
        p.WX_SWITCH.set(v);
}
} // namespace

bool ApplySysParaRow(TSysParas &paras, const QString &key, const QString &value)
{
    for (const SysParaKey &k : SysParaKeys()) {
        if (key == QString::fromUtf8(k.key)) {
            setFieldValue(paras, k, value.trimmed());
            return true;
        }
    }
    return false;
}

void ApplySysParaDefaults(TSysParas &paras)
{
    for (const SysParaKey &k : SysParaKeys()) {
        if (*k.defaultValue && fieldValue(paras, k).trimmed().isEmpty())
            setFieldValue(paras, k, QString::fromUtf8(k.defaultValue));
    }
    // Where the update checker reads the update information when the data set names none: the
    // settings file's [CONFIG] UPDATEINF; there is no built-in location.
    if (paras.UPDATEINF4VIP.trimmed().isEmpty())
        paras.UPDATEINF4VIP = ReadConfigValue(QStringLiteral("UPDATEINF"), QString());
    if (paras.HOWMUCHJIFEN.trimmed() == QLatin1String("0"))
        paras.HOWMUCHJIFEN = QStringLiteral("1");
    const std::optional<int> days = ParseInt32(paras.RIZHISTAYDAYS.trimmed());
    if (!days || *days <= 0)
        paras.RIZHISTAYDAYS = QStringLiteral("30");
}

void ApplySysParaRows(TSysParas &paras, const DataSet &rows)
{
    const int nameCol = rows.fieldIndex(QStringLiteral("fname"));
    const int valueCol = rows.fieldIndex(QStringLiteral("fparameter"));
    if (nameCol >= 0 && valueCol >= 0) {
        for (int i = 0; i < rows.rawRowCount(); ++i)
            ApplySysParaRow(paras, DataSet::valueToText(rows.rawValue(i, nameCol)),
                            DataSet::valueToText(rows.rawValue(i, valueCol)));
    }
    ApplySysParaDefaults(paras);
}

bool ApplyBillTypeRow(TBillParas &p, int typeId, const QString &prefix, const QString &caption,
                      const QString &billNoSql, const QString &table, const QString &idField)
{
    const BillKindInfo *k = FindBillKind(typeId);
    if (!k)
        return false;
    p.*k->prefix = prefix;
    p.*k->name = caption;
    p.*k->numberSql = billNoSql;
    p.*k->numberTable = table;
    p.*k->numberId = idField;
    return true;
}

void LoadBillParas()
{
    if (gSqlDialect != 1)
        return;
    try {
        DataSet rows;
        if (!DATASRV_OpenDataSet(QStringLiteral("select * from cqStockBillType"), rows)) {
            msg::showReadFailure();
            return;
        }
        for (rows.first(); !rows.eof(); rows.next()) {
            const std::optional<qint64> type = ParseInteger(rows.text(QStringLiteral("FTypeID")), EmptyText::IsError);
            if (!type)
                continue;
            ApplyBillTypeRow(gBillParas, int(*type), rows.text(QStringLiteral("FPrefix")),
                             rows.text(QStringLiteral("FCaptionName")), rows.text(QStringLiteral("FBillNoSQL")),
                             rows.text(QStringLiteral("FTableName")),
                             rows.text(QStringLiteral("FInterIDFieldByName")));
        }
    } catch (...) {
        msg::showReadFailure();
    }
}

void LoadSysParas()
{
    SetShortDateFormat(QStringLiteral("yyyy-MM-dd"));
    LoadBillParas();
    CreateDataFolders(gSysParas.ExePath.isEmpty() ? DataFolder() : gSysParas.ExePath);
    if (gSqlDialect != 1)
        return;
    try {
        DataSet rows;
        if (DATASRV_OpenDataSet(QStringLiteral("select FItemID,fname,fparameter from pisysparameter"), rows)) {
            ApplySysParaRows(gSysParas, rows);
        } else {
            // The run goes on with the built-in defaults, but the user learns that the shop's own
            // settings could not be read.
            ApplySysParaDefaults(gSysParas);
            msg::showReadFailure();
        }

        gPrintParamNames.clear();
        gPrintParamValues.clear();

        std::array<DataSet, 6> &ph = placeholders();
        for (DataSet &d : ph)
            d.close();
        gProductCache = &ph[0];
        gProductClassCache = &ph[1];
        gCSCache = &ph[2];
        gCSClassCache = &ph[3];
        gEmployeeCache = &ph[4];
        gEmployeeClassCache = &ph[5];

        const std::optional<QDate> date = GetServerDate();
        if (date && date->isValid()) {
            gServerDate = date->startOfDay();
        } else {
            // New documents still need a date: the local one, and the user is told.
            gServerDate = QDate::currentDate().startOfDay();
            msg::showReadFailure();
        }

        gSysParas.zhekoulvround = QStringLiteral("0.000000");
        gRestartApp = false;
    } catch (...) {
        msg::showReadFailure();
    }
}

void LoadCompanyPrintParams()
{
    if (gSqlDialect != 1)
        return;
    guarded("LoadCompanyPrintParams", [&] {
        DataSet rows;
        if (!DATASRV_OpenDataSet(QStringLiteral("select * from cqcompanyinfo where FItemID=1"), rows))
            return;
        if (rows.recordCount() < 1)
            return;
        rows.first();
        for (int col = 0; col < rows.fieldCount(); ++col) {
            const QString name = rows.fieldName(col).toUpper();
            const char *param = nullptr;
            if (name == QLatin1String("FCNAME"))
                param = "打印公司名称";
            else if (name == QLatin1String("FCADDRESS"))
                param = "打印公司地址";
            else if (name == QLatin1String("FCPHONE"))
                param = "打印公司联系方式";
            if (!param)
                continue;
            gPrintParamNames.append(QString::fromUtf8(param));
            gPrintParamValues.append(DataSet::valueToText(rows.value(col)));
        }
    });
}

bool IsCachePlaceholder(const DataSet *dataSet)
{
    for (const DataSet &d : placeholders())
        if (&d == dataSet)
            return true;
    return false;
}

} // namespace tavrin
