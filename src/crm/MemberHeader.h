#pragma once
// The member's head (name, points, level) that the level and redemption windows show, read on the
// waiting road: shown runs on the window thread when the member was found; a failed read shows its
// failure. A member who never earned points has none stored: 0.
#include "common/Messages.h"
#include "common/ui/WaitingCall.h"
#include "common/SqlText.h"
#include "crm/MemberSql.h"

#include <functional>
#include <optional>

namespace tavrin {

struct MemberHeader {
    QString name, points, level;
};

// The head in the rows of membersql::MemberHeaderSQL; nothing when the member was not found.
inline std::optional<MemberHeader> MemberHeaderOf(DataSet &row)
{
    row.first();
    if (row.eof())
        return std::nullopt;
    const QString points = row.text(QStringLiteral("FCSJIFEN")).trimmed();
    return MemberHeader{row.text(QStringLiteral("FCSNAME")), points.isEmpty() ? QStringLiteral("0") : points,
                        row.text(QStringLiteral("FDJNAME"))};
}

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
                    if (const auto m = MemberHeaderOf(*row))
                        shown(*m);
                });
}

} // namespace tavrin
