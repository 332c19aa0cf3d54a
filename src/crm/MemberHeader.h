#pragma once
// The member's head (name, points, level) that the level and redemption windows show, read on the
// waiting road: shown runs on the window thread when the member was found; a failed read shows its
// failure. A member who never earned points has none stored: 0.
#include "common/Messages.h"
#include "common/ui/WaitingCall.h"
#include "common/SqlText.h"
#include "crm/MemberSql.h"

#include <functional>

namespace tavrin {

struct MemberHeader {
    QString name, points, level;
};

inline void ReadMemberHeader(QWidget *owner, const QString &memberId, std::function<void(const MemberHeader &)> shown)
{
    const auto id = ParseInteger(memberId, EmptyText::IsError);
    if (!id)
        return;
    ReadWaiting(owner, QStringLiteral("正在读取…"), membersql::MemberHeaderSQL(*id),
                [shown = std::move(shown)](DataSet *row) {
                    if (!row) {
                        msg::showReadFailure();
                        return;
                    }
                    row->first();
                    if (row->eof())
                        return;
                    const QString points = row->text(QStringLiteral("FCSJIFEN")).trimmed();
                    shown(MemberHeader{row->text(QStringLiteral("FCSNAME")), points.isEmpty() ? QStringLiteral("0") : points,
                                       row->text(QStringLiteral("FDJNAME"))});
                });
}

} // namespace tavrin
