#pragma once
// Statements of the per-document SMS windows: the message templates of sms_diy_template (list,
// default, content) and the markers a document kind offers (sms_diy_fieldMAP). Ids and kinds enter
// bare only as whole numbers checked by the caller; typed text only through SqlQuote.
#include <QString>

namespace tavrin::docsmssql {

// The valid templates, the default first, then by id.
QString TemplatesSQL();
// Makes one template the default and every other one not.
QString DefaultTemplateBatch(const QString &id);
// A template's document kind and its text.
QString TemplateKindSQL(const QString &id);
QString TemplateContentSQL(const QString &id);
QString ContentUpdateSQL(const QString &id, const QString &content);
// The valid markers of a document kind, in their order.
QString FieldMapSQL(const QString &kind);

} // namespace tavrin::docsmssql
