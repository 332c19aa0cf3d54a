/*
 * Runs a step each time the application's focus leaves the given box for another widget of that
 * same window.
 */
#include "common/ui/ExitStep.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace tavrin {

void OnExitWithinWindow(QWidget *box, std::function<void()> step)
{
    if (!box || !step)
        return;
    QObject::connect(qApp, &QApplication::focusChanged, box,
                     [box, step = std::move(step)](QWidget *old, QWidget *now) {
                         // Focus lost to nothing, to another window or back to the box itself is
                         // ignored, so only a move inside the window runs the step.
                         if (old != box || !now || now == box || now->window() != box->window())
                             return;
                         step();
                     });
}

} // namespace tavrin
