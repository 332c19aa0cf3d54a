#pragma once
// The settings windows (system settings, SMS, WeChat and points settings) edit values that another
// computer of the shop may have changed since this run's login read them. Each shows what it read
// at its opening, writes only the values the user changed from that, and when that read failed
// says why in itself and writes nothing.
#include <QList>
#include <QStringList>
#include <functional>

class QLabel;
class QWidget;

namespace tavrin {

class DataSet;

// The line in which a settings window says why it cannot save (hidden until its read failed).
QLabel *UnreadReasonLabel(QWidget *parent);
// The opening read failed: the reason stands in the line (the silent server's, while a step that
// met one runs), and with box the read-failure box shows.
void ShowUnreadReason(QLabel *reason, bool box = true);

// The stored system parameters and the window's other reads, in one call on the waiting road, save
// shut meanwhile. When they came, gSysParas takes the stored values of keys (every parameter when
// none is given; on the window thread, as the start-up loader fills it), shown runs with the other
// reads' rows, and save opens. When the call failed, the read-failure box shows, the reason stands
// in reason and save stays shut.
void ReadSettingsWaiting(QWidget *owner, const QStringList &keys, const QStringList &otherReads, QLabel *reason,
                         QWidget *save, std::function<void(QList<DataSet> &rows)> shown);

} // namespace tavrin
