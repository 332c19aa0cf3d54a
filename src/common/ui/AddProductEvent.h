#pragma once
// "Add a product" (window message 3026): a picker or a barcode box asks a goods document to append
// a row for one product. The event is posted, never sent, so the document receives the events
// queued and in posting order, also while a modal picker runs. A receiver that was closed (the
// pointer is null) receives nothing.
//
//   PostAddProduct(l_BILLHANDLE, modelId);                      // sender
//
//   bool TfrmSaleBill::event(QEvent *e) {                       // receiver
//       if (e->type() == TAddProductEvent::eventType()) {
//           addProductRow(static_cast<TAddProductEvent *>(e)->FModelID);
//           return true;
//       }
//       return QWidget::event(e);
//   }
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace tavrin {

class TAddProductEvent : public QEvent {
public:
    // The event type, registered once with the hint 3026.
    static QEvent::Type eventType();
    explicit TAddProductEvent(qint64 modelId) : QEvent(eventType()), FModelID(modelId) {}

    const qint64 FModelID;
};

// Posts the event to the receiver; false (nothing posted) when the receiver is gone.
bool PostAddProduct(const QPointer<QWidget> &receiver, qint64 modelId);

} // namespace tavrin
