/*
 * Builds the list query of the display-template administration: valid templates, by id.
 */
#include "reports/ShowTemplateSql.h"

namespace tavrin::showtemplatesql {

QString ShowTemplateListSQL()
{
    return QStringLiteral("select FItemID,FName,FSQL,FSTYLE,FDescription,FCreateTime from cq_show_template "
                          "where FVALID=1 order by FItemID");
}

} // namespace tavrin::showtemplatesql
