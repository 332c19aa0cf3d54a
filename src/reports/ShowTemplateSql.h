#pragma once
// The statements of the display-template administration (TfrmSHOW_TEMPLATE_DESIGN).
#include <QString>

namespace tavrin::showtemplatesql {

// The templates shown to the administrator (FVALID 1), by id.
QString ShowTemplateListSQL();
// A display template's name and file by its id: ShowTemplateSQL of the list rules (common/ListQuery.h).

} // namespace tavrin::showtemplatesql
