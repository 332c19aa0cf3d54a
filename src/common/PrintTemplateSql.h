#pragma once
// Statements of the print chooser: the print templates of a kind (cq_doc_template) and the printed
// mark of a delivery note. Ids and kinds enter as numbers.
#include <QString>

namespace tavrin::printsql {

// The templates of one print kind (0: every kind), by kind, position and id.
QString TemplatesSQL(int kind);
// " where FItemID=<id>", for the template's fields read with GetFieldValue.
QString TemplateWhere(qint64 itemId);
QString TemplateDeleteSQL(qint64 itemId);
// A delivery note's printed mark, and the statement that marks it printed.
QString PrintedFlagSQL(qint64 interId);
QString MarkPrintedSQL(qint64 interId);

} // namespace tavrin::printsql
