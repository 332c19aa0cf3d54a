#pragma once
// Statements and cache filters of the line look-ups of the goods documents. Typed text enters only
// as an SQL literal (SqlQuote).
#include <QString>

namespace tavrin::billsql {

// The products of a code: "select FModelID from cqproduct where FCPBianma='<code>'"; the cache
// filter "FCPBianma='<code>'" serves both the count and the id.
QString CodeSQL(const QString &code);
QString CodeFilter(const QString &code);

// The product of a name and model text (规格) (both as typed, blanks kept).
QString NameSpecSQL(const QString &name, const QString &spec);
QString NameSpecFilter(const QString &name, const QString &spec);

// The product of a barcode; column is the kind's spelling of FCPTiaoma.
QString BarcodeSQL(const QString &column, const QString &barcode);

// The lists of the combo editors: every visible product name; the model texts (规格) of the products
// whose name contains name (all when name is empty); the unit names.
QString NameListSQL();
QString SpecListSQL(const QString &name);
QString UnitListSQL();

} // namespace tavrin::billsql
