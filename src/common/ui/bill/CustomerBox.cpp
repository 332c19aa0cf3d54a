/*
 * Keeps the chosen customer's id, and the box text at the moment it was set, as dynamic properties
 * on the customer line edit. CustomerIdOf turns a missing or blank id into "0".
 */
#include "common/ui/bill/CustomerBox.h"

#include <QLineEdit>

namespace tavrin {

namespace {
const char *kIdProperty = "helpKeyword";
const char *kIdNameProperty = "helpKeywordName";
}

QString CustomerIdOf(const QLineEdit *edcs)
{
    const QString id = edcs ? edcs->property(kIdProperty).toString().trimmed() : QString();
    return id.isEmpty() ? QStringLiteral("0") : id;
}

void SetCustomerId(QLineEdit *edcs, const QString &id)
{
    if (!edcs)
        return;
    // The id is stored as given; the trimming and the "0" default happen only when it is read
    // back.
    edcs->setProperty(kIdProperty, id);
    edcs->setProperty(kIdNameProperty, edcs->text().trimmed());
}

QString CustomerIdNameOf(const QLineEdit *edcs)
{
    return edcs ? edcs->property(kIdNameProperty).toString() : QString();
}

} // namespace tavrin
