#pragma once
// The figures shown beside a stored document, read in one row with its opening: how many SMS and
// WeChat notices were sent for it, and its merchant's balance now.
#include <QString>
#include <optional>

namespace tavrin {

struct BillKindInfo;

// One row: FSMS, the document's SMS notices; FWX, its WeChat notices; and with a balance column of
// its merchant's row (FCQIANKUAN, FSQIANKUAN; empty: none) FBALANCE, that figure now. No value when
// the id is not a whole number.
std::optional<QString> StoredFiguresSQL(const BillKindInfo &kind, const QString &interId,
                                        const QString &balanceColumn = QString());

} // namespace tavrin
