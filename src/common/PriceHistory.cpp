// Price history and price look-up (see PriceHistory.h).
#include "common/PriceHistory.h"

#include "common/Failure.h"
#include "common/SqlText.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

namespace tavrin {

// sql is cleared first, so a refused input leaves it empty. A mode other than 1 or 2 passes every
// check and returns true with an empty sql.
bool BuildPriceHistorySQL(const QString &CSID, const QString &ModelID, const QString &Price, const QString &Date,
                          int Mode, QString &sql, QString *error)
{
    sql.clear();
    // With EmptyText::IsZero an empty id becomes "0", while a non-numeric one returns through fail
    // with the reason in error.
    const auto cs = SqlId(CSID, EmptyText::IsZero);
    if (!cs)
        return fail(error, QStringLiteral("客户内码无效：") + CSID);
    const auto model = SqlId(ModelID, EmptyText::IsZero);
    if (!model)
        return fail(error, QStringLiteral("商品内码无效：") + ModelID);
    const auto price = SqlNumber(Price, EmptyText::IsZero);
    if (!price)
        return fail(error, QStringLiteral("单价不是数字：") + Price);
    // An empty date becomes the fixed "1899-01-01"; every date is quoted.
    const QString date = SqlQuote(Date.isEmpty() ? QStringLiteral("1899-01-01") : Date);

    // Mode 1 changes only an existing customer/product row. Mode 2's insert-select with "not
    // exists" adds the row only when it is missing. Sent together, they leave exactly one current
    // row whichever case held.
    if (Mode == 1)
        sql = QStringLiteral(" UPDATE cqPRICE set FPRICE=") + *price + QStringLiteral(", FDATE=") + date
            + QStringLiteral(" where FCSID=") + *cs + QStringLiteral(" and FMODELID=") + *model;
    else if (Mode == 2)
        sql = QStringLiteral(" insert into cqPRICE(FCSID,FMODELID,FPRICE,FDATE)  select ") + *cs
            + QLatin1Char(',') + *model + QLatin1Char(',') + *price + QLatin1Char(',') + date
            + QStringLiteral(" where not exists(select FCSID from cqPRICE where FCSID=") + *cs
            + QStringLiteral(" and FMODELID=") + *model + QStringLiteral(") ");
    return true;
}

namespace {

// Example values: "12.5" passes, while "0", "-3", "" (an error under IsError) and "1,200" (refused
// for its comma) fail.
bool positivePrice(const QString &value)
{
    const auto number = ParseNumber(value, EmptyText::IsError);
    return number && !value.contains(QLatin1Char(',')) && *number > 0;
}

} // namespace

QString RetailPriceSQL(const QString &modelId)
{
    // The id goes in bare: callers pass a checked id or a bracketed expression.
    return QStringLiteral("select FRetailPrice from cqproduct where FModelID=") + modelId;
}

QString SalePriceSQL(const QString &source, const QString &modelId, const QString &csId)
{
    if (source == QStringLiteral("零售价"))
        return RetailPriceSQL(modelId);
    if (source == QStringLiteral("批发价"))
        return QStringLiteral("select FWholesalePrice from cqproduct where FModelID=") + modelId;
    // Takes the latest positive price of the product over all customers; the customer source below
    // adds the FCSID filter.
    if (source == QStringLiteral("最近该产品售价"))
        return QStringLiteral("select fprice from cqPRICE where IfNull(fprice,0)>0 and FModelID=") + modelId
            + QStringLiteral(" order by fdate desc limit 1 ");
    if (source == QStringLiteral("最近该客户售价"))
        return QStringLiteral("select fprice from cqPRICE where IfNull(fprice,0)>0 and FModelID=") + modelId
            + QStringLiteral(" and FCSID=") + csId + QStringLiteral(" order by fdate desc limit 1 ");
    return QString();
}

bool GetSalePrice(const QString &ModelID, const QString &CSID, QString &Price, QString *error)
{
    Price.clear();
    // The source is read from the system parameters on each call, so a changed setting applies to
    // the next look-up.
    const QString source = gSysParas.FHPriceSource();
    const auto model = SqlId(ModelID);
    if (!model)
        return fail(error, QStringLiteral("商品内码无效：") + ModelID);
    // The customer id is checked only for the customer source; the other queries ignore it, so "0"
    // stands in place.
    std::optional<QString> cs = QStringLiteral("0");
    if (source == QStringLiteral("最近该客户售价")) {
        cs = SqlId(CSID);
        if (!cs)
            return fail(error, QStringLiteral("客户内码无效：") + CSID);
    }
    const QString sql = SalePriceSQL(source, *model, *cs);
    // A source naming no query proposes nothing and still succeeds, with Price left empty.
    if (sql.isEmpty())
        return true;    // no price source: nothing is proposed
    QString value;
    if (!DATASRV_GetValue(sql, value))
        return fail(error, QStringLiteral("读取单价失败"));
    QString retail;
    // The retail price is read only when the source's answer is not a positive number. Otherwise
    // retail stays empty and is not used.
    if (!positivePrice(value) && !DATASRV_GetValue(RetailPriceSQL(*model), retail))
        return fail(error, QStringLiteral("读取零售价失败"));
    // When the fallback is taken, the retail value is returned as read, even if it is empty or
    // zero.
    Price = ChooseSalePrice(value, retail);
    return true;
}

QString ChooseSalePrice(const QString &sourceValue, const QString &retailValue)
{
    return positivePrice(sourceValue) ? sourceValue : retailValue;
}

} // namespace tavrin
