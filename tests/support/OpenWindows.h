#pragma once
// The top-level windows a test has open: found by class, and the document windows closed at the end
// of a test (none may outlive the data set it ran on).
#include "common/ui/bill/TfrmBillBase.h"

#include <QApplication>
#include <QList>
#include <QPointer>

namespace tavrin::test {

template <typename W>
QList<W *> openWindows()
{
    QList<W *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<W *>(w))
            out << b;
    return out;
}

inline void closeDocumentWindows()
{
    QList<QPointer<TfrmBillBase>> opened;
    for (TfrmBillBase *w : openWindows<TfrmBillBase>())
        opened << w;
    for (const QPointer<TfrmBillBase> &w : opened)
        delete w.data();
}

} // namespace tavrin::test
