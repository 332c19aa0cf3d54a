#include "masterdata/CustomerSql.h"
#include "common/SqlText.h"

namespace tavrin::masterdata {

QPair<QString, QString> ArrearsColumns(const QString &type)
{
    if (type == QStringLiteral("供应商"))
        return {QStringLiteral("FSQIANKUAN"), QStringLiteral("FSINIQIANKUAN")};
    return {QStringLiteral("FCQIANKUAN"), QStringLiteral("FCINIQIANKUAN")};
}

QString MerchantInsertSQL(qint64 itemId, qint64 classId, const QString &number, const MerchantFields &fields,
                          const QString &type, const QString &current, const QString &opening, qint64 index)
{
    const auto pair = ArrearsColumns(type);
    QStringList columns{QStringLiteral("FItemID"), QStringLiteral("FParentID"), QStringLiteral("FCSNumber")};
    QStringList values{QString::number(itemId), QString::number(classId), SqlQuote(number)};
    for (const auto &f : fields) {
        columns << f.first;
        values << SqlQuote(f.second);
    }
    columns << pair.first << pair.second << QStringLiteral("fhide") << QStringLiteral("findex");
    values << current << opening << QStringLiteral("0") << QString::number(index);
    return QStringLiteral(" insert into picuslink(") + columns.join(QLatin1Char(',')) + QStringLiteral(")values( ") +
           values.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString MerchantUpdateSQL(qint64 itemId, const MerchantFields &fields, const QString &type, const QString &move)
{
    QStringList sets;
    for (const auto &f : fields)
        sets << f.first + QLatin1Char('=') + SqlQuote(f.second);
    if (!move.isEmpty()) {
        const auto pair = ArrearsColumns(type);
        for (const QString &c : {pair.first, pair.second})
            sets << c + QStringLiteral("=IfNull(") + c + QStringLiteral(",0)+(") + move + QLatin1Char(')');
    }
    return QStringLiteral(" update picuslink set  ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where FItemID=") +
           QString::number(itemId);
}

QString MerchantLoadSQL(qint64 itemId)
{
    return QStringLiteral("select * from picuslink where fitemid=") + QString::number(itemId);
}

QString MerchantNameCountSQL(qint64 itemId, const QString &name)
{
    return QStringLiteral("select FItemID from picuslink where FItemID<>") + QString::number(itemId) +
           QStringLiteral(" and IfNull(FCSName,\"\")=") + SqlQuote(name);
}

QString MerchantCodeCountSQL(qint64 itemId, const QString &code)
{
    return QStringLiteral("select FItemID from picuslink where FItemID<>") + QString::number(itemId) +
           QStringLiteral(" and IfNull(FCSBianma,\"\")=") + SqlQuote(code);
}

QString WxUserNameSQL(qint64 userId)
{
    return QStringLiteral("select FName from wx_user_list where FItemID=") + QString::number(userId);
}

} // namespace tavrin::masterdata
