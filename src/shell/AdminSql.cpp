/*
 * Builds the SQL text of the administration windows; nothing here runs a statement. Typed values
 * pass through SqlQuote, while type ids and column names are appended as given, so callers must
 * pass ids already parsed as numbers and columns fixed in code. Operations of several steps return
 * ordered lists, and list order is the intended run order. The clearing, reset and carry-over
 * lists differ in what they keep: clearing zeroes current and opening figures, and carry-over
 * copies current figures into the opening ones before dropping documents.
 */
#include "shell/AdminSql.h"

#include "common/SqlText.h"

namespace tavrin::adminsql {

QString ParameterUpdateSQL(const QString &key, const QString &value)
{
    // The result has the form "update pisysparameter set fparameter=<quoted value> where
    // fname=<quoted key>", with the value not trimmed, unlike the company columns.
    return QStringLiteral("update pisysparameter set fparameter=") + SqlQuote(value) + QStringLiteral(" where fname=")
        + SqlQuote(key);
}

QString CompanyRowSQL() { return QStringLiteral("select * from cqcompanyinfo where FItemID=1"); }

QString CompanyUpdateSQL(const QList<QPair<QString, QString>> &columnValues)
{
    QStringList sets;
    // Only values are trimmed and quoted. For example, pairs (A, " x ") and (B, "y") give "set
    // A=<quoted x>,B=<quoted y>" followed by the row-1 filter.
    for (const auto &[column, value] : columnValues)
        sets << column + QLatin1Char('=') + SqlQuote(value.trimmed());
    return QStringLiteral(" update cqcompanyinfo  set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where FItemID=1 ");
}

QStringList SettingsSaveStatements(const QList<QPair<QString, QString>> &parameters,
                                   const QList<QPair<QString, QString>> &companyColumnValues)
{
    QStringList list;
    for (const auto &[key, value] : parameters)
        list << ParameterUpdateSQL(key, value);
    // With no company columns, the save is parameter updates only, so CompanyUpdateSQL always
    // receives at least one pair from here.
    if (!companyColumnValues.isEmpty())
        list << CompanyUpdateSQL(companyColumnValues);
    return list;
}

QString BillKindsSQL() { return QStringLiteral("select * from cqStockBillType where FHide=0 order by FtypeID"); }

QString BillKindSQL(const QString &typeId)
{
    // typeId goes in unquoted, so it must already be a parsed number.
    return QStringLiteral("select * from cqStockBillType where FTypeID=") + typeId.trimmed();
}

QString BillKindNameCountSQL(const QString &typeId, const QString &name)
{
    // The "<>" excludes the kind being edited, so keeping its own name returns no row; any row
    // means another kind already uses the name.
    return QStringLiteral("select FItemID from cqStockBillType where FTypeID<>") + typeId + QStringLiteral(" and FCaptionName=")
        + SqlQuote(name);
}

QString BillKindPrefixCountSQL(const QString &typeId, const QString &prefix)
{
    return QStringLiteral("select FItemID from cqStockBillType where FTypeID<>") + typeId + QStringLiteral(" and FPrefix=")
        + SqlQuote(prefix);
}

QString BillKindUpdateSQL(const QString &typeId, const QString &name, const QString &prefix, const QString &memo)
{
    return QStringLiteral(" update cqStockBillType set  FCaptionName=") + SqlQuote(name) + QStringLiteral(",FPrefix=")
        + SqlQuote(prefix) + QStringLiteral(",FMEMO=") + SqlQuote(memo) + QStringLiteral(" where FTypeID=") + typeId;
}

BillKindSave BillKindSaveSQL(const QString &typeId, const QString &name, const QString &prefix, const QString &memo)
{
    // The two count queries come before the update, in the order the caller runs them.
    return BillKindSave{BillKindNameCountSQL(typeId, name), BillKindPrefixCountSQL(typeId, prefix),
                        BillKindUpdateSQL(typeId, name, prefix, memo)};
}

namespace {
// Each name becomes " delete from T ", which removes every row of that table.
QStringList deletes(std::initializer_list<const char *> tables)
{
    QStringList list;
    for (const char *t : tables)
        list << QStringLiteral(" delete from ") + QString::fromLatin1(t) + QLatin1Char(' ');
    return list;
}
} // namespace

QStringList ClearStatements(bool keepMasterData)
{
    // Both the current and the opening figures are zeroed, for stock, customer balances and
    // points, and account balances.
    QStringList list{
        QStringLiteral(" update cqproduct set FStockQty=0,FINIStockQty=0 "),
        QStringLiteral(" update picuslink set FCQIANKUAN=0,FCINIQIANKUAN=0,FSQIANKUAN=0,FSINIQIANKUAN=0,FCSJIFEN=0 "),
        QStringLiteral(" update cqcwaccount set FBalance=0,FINIBalance=0 "),
    };
    list << deletes({"piCSJIFEN", "cqOrderBill", "cqOrderBillEntry", "cqstockbill", "cqstockbillentry", "cqPRICE",
                     "cqsaleshoukuan", "cqcgfukuan", "piperfinance", "piOperation", "sms_sendduanxin", "wx_POSTMSGRecord",
                     "R_CHART_TEMP", "R_PROCURE_STATEMENT", "R_SALE_STATEMENT", "R_SHOUFACUN_DETAIL", "R_SHOUFACUN_TOTAL",
                     "R_YFK_DETAIL", "R_YFK_TOTAL", "R_YSK_DETAIL", "R_YSK_TOTAL", "R_ZHTJ_DETAIL", "R_ZHTJ_TOTAL",
                     "R_ZIJINLIU"});
    // The "not in(1)" keeps class 1 in each class table, while the products, customers and staff
    // themselves are all deleted.
    if (!keepMasterData)
        list << QStringLiteral(" delete from cqproductclass where FClassID not in(1)") << QStringLiteral(" delete from cqproduct ")
             << QStringLiteral(" delete from picuslinkclass where FClassID not in(1)") << QStringLiteral(" delete from picuslink ")
             << QStringLiteral(" delete from piperlinkclass where FClassID not in(1)") << QStringLiteral(" delete from piperlink ");
    return list;
}

QStringList ResetStatements()
{
    // Sets the named parameters back to fixed start values. The last four are '0', '30', '0' and
    // '1', and their names go through SqlQuote.
    QStringList list{
        QStringLiteral(" update pisysparameter set fparameter='请在此输入您注册的公司名称' where fname='COMPANYNAME'"),
        QStringLiteral(" update pisysparameter set fparameter='' where fname='默认打印机'"),
        QStringLiteral(" update pisysparameter set fparameter='' where fname='短信平台账号'"),
        QStringLiteral(" update pisysparameter set fparameter='' where fname='短信平台密码'"),
        QStringLiteral(" update pisysparameter set fparameter='' where fname='短信末尾签名'"),
        QStringLiteral(" update pisysparameter set fparameter='' where fname='短信产品ID'"),
        QStringLiteral(" update pisysparameter set fparameter='0' where fname='微信总开关'"),
    };
    list << QStringLiteral(" update pisysparameter set fparameter='0' where fname=") + SqlQuote(QStringLiteral("是否启用积分管理"))
         << QStringLiteral(" update pisysparameter set fparameter='30' where fname=") + SqlQuote(QStringLiteral("操作日志保留天数"))
         << QStringLiteral(" update pisysparameter set fparameter='0' where fname=") + SqlQuote(QStringLiteral("下载资料到本地"))
         << QStringLiteral(" update pisysparameter set fparameter='1' where fname=")
                + SqlQuote(QStringLiteral("VIP是否显示右边栏目"));
    return list;
}

QStringList CarryOverStatements()
{
    // Copies current figures into the opening columns before any delete. Unlike ClearStatements,
    // it keeps current balances, master data, points, prices and report rows.
    QStringList list{
        QStringLiteral(" update picuslink set FCINIQIANKUAN=FCQIANKUAN,FSINIQIANKUAN=FSQIANKUAN "),
        QStringLiteral(" update cqproduct set FINISTOCKQTY=FSTOCKQTY "),
        QStringLiteral(" update cqcwaccount set FINIBalance=FBalance "),
    };
    list << deletes({"cqOrderBillEntry", "cqOrderBill", "cqStockBillEntry", "cqStockBill", "cqsaleshoukuan", "cqcgfukuan",
                     "piperfinance", "pioperation", "wx_POSTMSGRecord", "sms_sendduanxin"});
    return list;
}

} // namespace tavrin::adminsql
