// Document numbering (see BillNo.h).
#include "common/BillNo.h"

#include "common/BillKinds.h"
#include "common/Failure.h"
#include "common/SqlDialect.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace tavrin {

namespace {

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString padded(const QString &digits, int width)
{
    if (digits.size() >= width)
        return digits;
    return QString(width - digits.size(), QLatin1Char('0')) + digits;
}

// A whole-number setting as the numbering reads it (trimmed; no separators).
std::optional<qint64> setting(const QString &text)
{
    if (text.contains(QLatin1Char(',')))
        return std::nullopt;
    return ParseInteger(text, EmptyText::IsError);
}

} // namespace

bool BillKindOf(int BillType, BillKind &kind)
{
    const BillKindInfo *k = FindBillKind(BillType);
    if (!k) {
        kind = BillKind{};
        return false;
    }
    const TBillParas &b = gBillParas;
    kind = {b.*k->prefix, b.*k->numberSql, b.*k->numberTable, b.*k->numberId};
    return true;
}

QString BillNoHead(int style, int billType, const QString &prefix, const QString &customerCode, const QDateTime &now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    const QString Y = QString::number(d.year());
    const QString M = two(d.month());
    const QString D = two(d.day());
    const QString time = two(t.hour()) + two(t.minute()) + two(t.second());
    const QString &P = prefix;
    QString C = customerCode.trimmed().isEmpty() ? P : customerCode.trimmed();
    if ((style == 9 || style == 10) && C.endsWith(QLatin1Char('-')))
        C.chop(1);
    const bool order = billType == 102;
    switch (style) {
    case 2: return Y + M;
    case 3: return Y + M + D;
    case 4: return P;
    case 5: return P + Y + M;
    case 6: return P + Y + M + D;
    case 7: return Y + M + D + time;
    case 8: return P + Y + M + D + time;
    case 9: return C + QLatin1Char('-') + (order ? P : QString()) + Y;
    case 10: return C + QLatin1Char('-') + (order ? P : QString()) + Y + M;
    default: return QString();
    }
}

bool BillNoHasSequence(int style)
{
    return style != 7 && style != 8;
}

QString BillNoCondition(int style, const QString &head)
{
    switch (style) {
    case 2: case 3: case 5: case 6: case 9: case 10: {
        // A "%" or "_" of a customer code would otherwise match other heads, whose sequences
        // would then be continued here; such heads are matched literally.
        if (!head.contains(QLatin1Char('%')) && !head.contains(QLatin1Char('_')) && !head.contains(QLatin1Char('\\')))
            return QStringLiteral(" and FBillNo like ") + SqlQuote(head + QLatin1Char('%'));
        QString literal;
        for (const QChar c : head) {
            if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
                literal += QLatin1Char('\\');
            literal += c;
        }
        return QStringLiteral(" and FBillNo like ") + SqlQuote(literal + QLatin1Char('%'))
            + QStringLiteral(" escape '\\'");
    }
    default:
        return QString();
    }
}

bool NextBillSequence(const QString &lastNumber, int headLength, int width, QString &sequence, QString *error)
{
    sequence.clear();
    QString tail = lastNumber.mid(headLength);
    if (tail.isEmpty())
        tail = QStringLiteral("0");
    const auto value = setting(tail);
    if (!value || *value == std::numeric_limits<qint64>::max())
        return fail(error, QStringLiteral("单据编号“%1”的流水号不是整数，请检查单据编号方式").arg(lastNumber));
    sequence = padded(QString::number(*value + 1), width);
    return true;
}

QString FirstBillSequence(int width, const QString &beginBillNo)
{
    const auto begin = setting(beginBillNo);
    if (begin && *begin > 1)
        return padded(QString::number(*begin), width);
    return padded(QStringLiteral("1"), width);
}

BillNoSettings BillNoSettings::fromSession()
{
    return BillNoSettings{gSysParas.BILLNOSTYLE(), gSysParas.BILLNODECIMAL(), gSysParas.BEGINBILLNO(), gSqlDialect};
}

bool ComposeBillNo(int BillType, const QString &CustomerCode, const BillKind &kind, const BillNoSettings &settings,
                   const QDateTime &now, const BillValueReader &read, QString &BillNo, QString *error)
{
    BillNo.clear();
    const auto style = setting(settings.style);
    if (!style)
        return fail(error, QStringLiteral("单据编号方式不是整数：") + settings.style);
    const auto width = setting(settings.width);
    if (!width)
        return fail(error, QStringLiteral("单据编号流水号位数不是整数：") + settings.width);
    const int s = int(std::clamp<qint64>(*style, INT_MIN, INT_MAX));
    const int w = int(std::clamp<qint64>(*width, 0, 1000));
    const QString head = BillNoHead(s, BillType, kind.prefix, CustomerCode, now);
    if (!BillNoHasSequence(s)) {
        BillNo = head;
        return true;
    }

    QString lastNumber;
    bool found = false;
    if (SqlDialect(settings.dialect).writesAll()) {
        if (kind.lastIdSql.trimmed().isEmpty() || kind.table.trimmed().isEmpty() || kind.idField.trimmed().isEmpty())
            return fail(error, QStringLiteral("单据类型%1没有编号设置").arg(BillType));
        QString lastId;
        if (!read(kind.lastIdSql + BillNoCondition(s, head), lastId))
            return fail(error, QStringLiteral("读取最后单据失败"));
        if (!lastId.isEmpty()) {
            const auto id = setting(lastId);
            if (!id)
                return fail(error, QStringLiteral("最后单据的内码不是整数：") + lastId);
            if (!read(QStringLiteral("select FBillNo from ") + kind.table + QStringLiteral(" where ") + kind.idField
                          + QLatin1Char('=') + QString::number(*id),
                      lastNumber))
                return fail(error, QStringLiteral("读取最后单据编号失败"));
            found = true;
        }
    }
    QString sequence;
    if (found) {
        if (!NextBillSequence(lastNumber, int(head.size()), w, sequence, error))
            return false;
    } else {
        sequence = FirstBillSequence(w, settings.begin);
    }
    BillNo = head + sequence;
    return true;
}

bool GetBillNo(int BillType, const QString &CustomerCode, QString &BillNo, QString *error)
{
    BillNo.clear();
    BillKind kind;
    if (!BillKindOf(BillType, kind))
        return fail(error, QStringLiteral("未知的单据类型：%1").arg(BillType));
    const BillNoSettings settings = BillNoSettings::fromSession();
    // Settings first, so that a bad setting fails without a call.
    if (!setting(settings.style))
        return fail(error, QStringLiteral("单据编号方式不是整数：") + settings.style);
    if (!setting(settings.width))
        return fail(error, QStringLiteral("单据编号流水号位数不是整数：") + settings.width);
    const auto now = GetServerDateTime();
    if (!now)
        return fail(error, QStringLiteral("无法读取服务器时间"));
    const BillValueReader read = [](const QString &sql, QString &value) { return DATASRV_GetValue(sql, value); };
    return ComposeBillNo(BillType, CustomerCode, kind, settings, *now, read, BillNo, error);
}

} // namespace tavrin
