/*
 * Returns SQL text for the SMS template windows. Ids and kinds are concatenated bare, while
 * template content goes through SqlQuote.
 */
#include "common/DocumentSmsSql.h"

#include "common/SqlText.h"

namespace tavrin::docsmssql {

QString TemplatesSQL()
{
    return QStringLiteral("select * from sms_diy_template where IfNull(FValid,0)=1 order by FDefault DESC,FItemID ASC");
}

QString DefaultTemplateBatch(const QString &id)
{
    // Two updates form one CR LF batch: the given id gets FDefault=1 and every other template gets
    // 0.
    return QStringLiteral(" update sms_diy_template set FDefault=1 where FItemID=") + id + QStringLiteral("\r\n")
        + QStringLiteral(" update sms_diy_template set FDefault=0 where FItemID<>") + id;
}

QString TemplateKindSQL(const QString &id) { return QStringLiteral("select FBillType from sms_diy_template where FItemID=") + id; }

QString TemplateContentSQL(const QString &id)
{
    return QStringLiteral("select FCONTENT  from sms_diy_template where FItemID=") + id;
}

QString ContentUpdateSQL(const QString &id, const QString &content)
{
    return QStringLiteral(" update sms_diy_template set FCONTENT=") + SqlQuote(content) + QStringLiteral(" where FItemID=") + id;
}

QString FieldMapSQL(const QString &kind)
{
    // IfNull reads a missing FValid as 0, so only rows marked 1 are listed.
    return QStringLiteral("select * from sms_diy_fieldMAP where IfNull(FValid,0)=1 and FBillType=") + kind
        + QStringLiteral(" order by FIndex");
}

} // namespace tavrin::docsmssql
