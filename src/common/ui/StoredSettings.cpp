/*
 * Builds the reason line of the settings windows and runs their opening read. That read fetches
 * the stored system parameters first and the window's own reads after them, all in one waiting
 * call. Save stays disabled until the rows have arrived and been applied to gSysParas. A failed
 * read leaves save disabled, fills and shows the reason line, and shows the read-failure box.
 */
#include "common/ui/StoredSettings.h"

#include "common/Messages.h"
#include "common/ui/WaitingCall.h"
#include "common/uniLoader.h"
#include "server/DataSet.h"
#include "server/uniType.h"

#include <QLabel>
#include <QPointer>

namespace tavrin {

QLabel *UnreadReasonLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("lbReadFailure"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #c00000;"));
    // The label stays hidden until ShowUnreadReason fills it.
    l->hide();
    return l;
}

void ShowUnreadReason(QLabel *reason, bool box)
{
    if (reason) {
        // While the done of an unanswered call runs, FailureOr gives the silent server's text;
        // carriage returns become newlines for the word-wrapped label.
        QString text = FailureOr(msg::kReadFailed);
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        reason->setText(QStringLiteral("未能读取已保存的设置，本窗口不能保存（以免改掉已存的设置）。\n") + text.trimmed());
        reason->show();
    }
    if (box)
        msg::showReadFailure();
}

void ReadSettingsWaiting(QWidget *owner, const QStringList &keys, const QStringList &otherReads, QLabel *reason,
                         QWidget *save, std::function<void(QList<DataSet> &rows)> shown)
{
    // Save is disabled before the read starts, so nothing can be written from values not yet read.
    save->setEnabled(false);
    reason->hide();
    // Guarded pointers are used because the window, and with it the label and the button, may
    // close before the answer comes.
    QPointer<QLabel> why(reason);
    QPointer<QWidget> button(save);
    ReadWaitingSets(owner, QStringLiteral("正在读取…"), QStringList{SysParasSQL()} + otherReads,
                    [why, button, keys, shown = std::move(shown)](QList<DataSet> *sets) {
                        if (!sets) {
                            // The default box argument also shows the read-failure box; save stays
                            // disabled.
                            ShowUnreadReason(why);
                            return;
                        }
                        // SysParasSQL was put first in the list, and ReadWaitingSets gives one set
                        // per text, so the first set holds the stored parameters.
                        const DataSet &stored = sets->first();
                        if (keys.isEmpty()) {
                            ApplySysParaRows(gSysParas, stored);
                        } else {
                            // The window's own keys; the defaults fill only what is empty (the
                            // login's load filled the others).
                            const int name = stored.fieldIndex(QStringLiteral("fname"));
                            const int value = stored.fieldIndex(QStringLiteral("fparameter"));
                            // When the fname or fparameter column is missing, no row is applied,
                            // but the defaults below still run.
                            for (int i = 0; name >= 0 && value >= 0 && i < stored.rawRowCount(); ++i) {
                                const QString key = DataSet::valueToText(stored.rawValue(i, name));
                                if (keys.contains(key))
                                    ApplySysParaRow(gSysParas, key, DataSet::valueToText(stored.rawValue(i, value)));
                            }
                            ApplySysParaDefaults(gSysParas);
                        }
                        // These are the other reads without the parameters' set, in the order the
                        // caller gave them.
                        QList<DataSet> rest = sets->mid(1);
                        shown(rest);
                        if (button)
                            button->setEnabled(true);
                    });
}

} // namespace tavrin
