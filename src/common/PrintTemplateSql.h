#pragma once
// Statements of the print chooser: the print templates of a kind (cq_doc_template) and the printed
// mark of a delivery note. Ids and kinds enter as numbers, names and descriptions quoted.
#include <QString>

namespace tavrin::printsql {

// The templates of one print kind (0: every kind), by kind, position and id.
QString TemplatesSQL(int kind);
// " where FItemID=<id>", for the template's fields read with GetFieldValue.
QString TemplateWhere(qint64 itemId);
QString TemplateDeleteSQL(qint64 itemId);
// The description of a template.
QString TemplateDescriptionSQL(qint64 itemId);
// The templates of any kind named so, but the template itemId (0: none left out); names are unique.
QString TemplateNameUsedSQL(const QString &name, qint64 itemId);
// " where FGONGNENG=<kind>", for the lowest position of a kind read with GetMinMinusOne.
QString KindWhere(qint64 kind);
// A new template of a kind at a position (not the default one), and a template's name and description.
QString TemplateInsertSQL(qint64 itemId, const QString &name, qint64 kind, const QString &description,
                          qint64 index);
QString TemplateUpdateSQL(qint64 itemId, const QString &name, const QString &description);
// A delivery note's printed mark, and the statement that marks it printed when it is not marked yet
// (empty or 未打印): sent again, it changes nothing.
QString PrintedFlagSQL(qint64 interId);
QString MarkPrintedSQL(qint64 interId);

} // namespace tavrin::printsql
