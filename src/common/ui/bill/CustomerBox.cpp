#include "common/ui/bill/CustomerBox.h"

#include <QLineEdit>

namespace tavrin {

namespace {
const char *kIdProperty = "helpKeyword";
}

QString CustomerIdOf(const QLineEdit *edcs)
{
    const QString id = edcs ? edcs->property(kIdProperty).toString().trimmed() : QString();
    return id.isEmpty() ? QStringLiteral("0") : id;
}

void SetCustomerId(QLineEdit *edcs, const QString &id)
{
    if (edcs)
        edcs->setProperty(kIdProperty, id);
}

} // namespace tavrin
