// Printing of the report object: filled in with the page layout.
#include "report/Report.h"

namespace tavrin {

bool TGridppReport::Print(bool) { return false; }
void TGridppReport::PrintPreview(bool) {}
bool TGridppReport::PrintToPdf(const QString &) { return false; }
bool TGridppReport::PrintTo(QPrinter &) { return false; }

} // namespace tavrin
