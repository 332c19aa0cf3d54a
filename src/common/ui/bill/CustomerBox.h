#pragma once
// The customer box of a goods document (edcs): its text is the customer's name, and the id of the
// chosen customer (picuslink.FItemID) rides on it as the property "helpKeyword", "0" when none.
// The type-ahead list and the customer choice set it; the prices of new lines read it.
#include <QString>

class QLineEdit;

namespace tavrin {

// The id of the box's customer, trimmed; "0" when none (or no box).
QString CustomerIdOf(const QLineEdit *edcs);
// Sets the id and notes the name the box shows with it.
void SetCustomerId(QLineEdit *edcs, const QString &id);
// The box's text (trimmed) when its id was last set.
QString CustomerIdNameOf(const QLineEdit *edcs);

} // namespace tavrin
