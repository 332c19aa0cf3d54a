/*
 * Registers the add-a-product event type once and posts the event only to a receiver that is still
 * alive.
 */
#include "common/ui/AddProductEvent.h"

#include <QCoreApplication>

namespace tavrin {

QEvent::Type TAddProductEvent::eventType()
{
    // The static is set on the first call only.
    static const auto type = QEvent::Type(QEvent::registerEventType(3026));
    return type;
}

bool PostAddProduct(const QPointer<QWidget> &receiver, qint64 modelId)
{
    if (!receiver)
        return false;
    QCoreApplication::postEvent(receiver.data(), new TAddProductEvent(modelId));
    return true;
}

} // namespace tavrin
