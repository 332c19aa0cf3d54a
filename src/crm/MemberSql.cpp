/*
 * Builds the SQL text for the member points features: class tree and member lists, the level
 * table, point adjustment and redemption, the points history and the points settings. Nothing here
 * runs a query; callers run the returned text. Changes of more than one statement are joined by
 * joinBatch into one CRLF-separated batch. Where a change may only go ahead under a condition, a
 * BuildGuardSQL statement with its message constant leads the batch. Adjustment and redemption
 * also insert a piCSJIFEN history row through historyInsert when points management is on.
 */
#include "crm/MemberSql.h"

#include "common/BatchGuard.h"
#include "common/ListQuery.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"

namespace tavrin::membersql {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Drops empty and whitespace-only statements, so an empty logStatement adds no blank line; e.g.
// {"a", "  ", "b"} gives "a\r\nb".
QString joinBatch(const QStringList &statements)
{
    QStringList out;
    for (const QString &s : statements)
        if (!s.trimmed().isEmpty())
            out << s;
    return out.join(kCrLf);
}

// One history row: points is signed (negative for a redemption), FFAHUOID is written as 0, and
// kind, user and memo go in quoted.
QString historyInsert(qint64 memberId, qint64 points, const QString &kind, const QString &user, const QString &memo)
{
    return QStringLiteral("Insert into piCSJIFEN(FCSID,FJIFEN,FFAHUOID,FSTYLE,FOPERATOR,FMEMO)Values(%1,%2,0,")
               .arg(memberId)
               .arg(points)
           + SqlQuote(kind) + QLatin1Char(',') + SqlQuote(user) + QLatin1Char(',') + SqlQuote(memo) + QLatin1Char(')');
}

} // namespace

// ---- Member list --------------------------------------------------------------------------------

QString ClassTreeSQL() { return QStringLiteral(" select * from picuslinkclass where IfNull(FHide,0)=0 order by FIndex "); }

// classNumber is used as a prefix, so like '01%' lists members whose number starts with "01",
// including those of its sub-classes.
QString MembersOfClassSQL(const QString &classNumber)
{
    return QStringLiteral(" select * from V_CUSTOMER  where IfNull(FHide,0)=0 and FCSNumber like ")
           + SqlQuote(classNumber + QLatin1Char('%')) + QStringLiteral(" order by FIndex,FItemID asc ");
}

QStringList MemberSearchColumns()
{
    return {QStringLiteral("fCSname"),         QStringLiteral("fCSphone"),        QStringLiteral("FCSBianma"),
            QStringLiteral("fCSaddress"),      QStringLiteral("fCSlinker"),       QStringLiteral("fCSfax"),
            QStringLiteral("FCSNAME_QUANPIN"), QStringLiteral("FCSNAME_JIANPIN"), QStringLiteral("FCSEmail")};
}

// Blank text gives an empty string rather than a query over every member. Otherwise the trimmed
// words are matched through WordConditions against MemberSearchColumns.
QString MembersSearchSQL(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QString();
    return QStringLiteral(" select * from V_CUSTOMER  where IfNull(FHide,0)=0 and ")
           + WordConditions(text.trimmed(), MemberSearchColumns(), false)
           + QStringLiteral(" order by FCSName asc,FItemID asc ");
}

// Only manage "1" or "0" and style "1" or "2" produce text; any other value leaves that panel
// empty. perAmount is inserted as given, e.g. "10" gives "（10元每积1分）".
StatusPanels StatusTexts(const QString &manage, const QString &style, const QString &perAmount)
{
    StatusPanels p;
    if (manage == QLatin1String("1"))
        p.manage = QStringLiteral("已启用积分功能，每笔发货都会自动累积积分");
    else if (manage == QLatin1String("0"))
        p.manage = QStringLiteral("未启用积分功能，请到“参数设置”中开启");
    if (style == QLatin1String("1"))
        p.style = QStringLiteral("积分计算方式：按发货金额计算积分（") + perAmount + QStringLiteral("元每积1分）");
    else if (style == QLatin1String("2"))
        p.style = QStringLiteral("积分计算方式：按发货商品数量计算积分（请到商品管理中设置商品积分）");
    return p;
}

// ---- Levels -------------------------------------------------------------------------------------

QString LevelsSQL() { return QStringLiteral("select * from piCSDENGJI"); }

QString LevelComboSQL() { return QStringLiteral("select FITEMID,FDJNAME from piCSDENGJI order by FITEMID "); }

// Checks run in order: blank name, then a rate that does not parse, then a rate outside 0 < rate
// <= 100. The first failure returns its message and the field to focus, and an empty LevelCheck
// means all passed; e.g. "abc" fails the parse, "0" fails the range. Writing !(x > 0) also rejects
// NaN.
LevelCheck CheckLevel(const QString &name, const QString &rate)
{
    if (name.trimmed().isEmpty())
        return {QStringLiteral("【等级名称】必须输入！"), LevelField::Name};
    const QString r = rate.trimmed();
    const auto value = IsFloat(r) ? ParseNumber(r, EmptyText::IsError) : std::nullopt;
    if (!value)
        return {QStringLiteral("【折扣率】输入有误！"), LevelField::Rate};
    if (!(*value > 0) || *value > 100)
        return {QStringLiteral("【折扣率】必须大于0且不大于100！"), LevelField::Rate};
    return {};
}

QString LevelNameCountSQL(const QString &itemId, const QString &name)
{
    // An itemId that is not an integer counts as 0, so a new level is compared with every row that
    // has the same trimmed name.
    const auto id = ParseInteger(itemId);
    return QStringLiteral("select FItemID from piCSDENGJI where FItemID<>%1 and FDJNAME=").arg(id ? *id : 0)
           + SqlQuote(name.trimmed());
}

// itemId "0" inserts a new level, any other integer updates that row, and non-integer text gives
// an empty string. The rate is stored as the trimmed typed text.
QString LevelSaveSQL(const QString &itemId, const QString &name, const QString &rate, const QString &memo)
{
    const auto id = ParseInteger(itemId);
    if (!id)
        return QString();
    if (*id == 0)
        return QStringLiteral("insert into piCSDENGJI(FDJNAME,FDJZHEKOULV,FMEMO)values(") + SqlQuote(name.trimmed())
               + QLatin1Char(',') + SqlQuote(rate.trimmed()) + QLatin1Char(',') + SqlQuote(memo.trimmed())
               + QLatin1Char(')');
    return QStringLiteral(" Update piCSDENGJI set  FDJNAME=") + SqlQuote(name.trimmed())
           + QStringLiteral(",FDJZHEKOULV=") + SqlQuote(rate.trimmed()) + QStringLiteral(",FMEMO=")
           + SqlQuote(memo.trimmed()) + QStringLiteral(" where FItemID=") + QString::number(*id);
}

QString LevelUsedCountSQL(qint64 levelId)
{
    // IfNull puts members with no level under level 0.
    return QStringLiteral("select FItemID from picuslink where IfNull(FCSDENGJIID,0)=%1").arg(levelId);
}

QString LevelDeleteSQL(qint64 levelId) { return QStringLiteral("delete from piCSDENGJI where FItemID=%1").arg(levelId); }

// ---- Member header, adjustment, redemption ------------------------------------------------------

QString MemberHeaderSQL(qint64 memberId)
{
    return QStringLiteral("select FItemID,FCSNAME,FCSJIFEN,FDJNAME,FDJZHEKOULV from V_CUSTOMER where FItemID=%1")
        .arg(memberId);
}

QString MemberPointsSQL(qint64 memberId)
{
    // A member with no stored points reads as 0.
    return QStringLiteral("select IfNull(FCSJIFEN,0) from picuslink where FItemID=%1").arg(memberId);
}

// Adds n, which may be negative, and sets the level in one update; the parentheses keep n = -3 as
// "+(-3)". A history row is written only when managed and n is not 0, with kAdjustUp for n > 0 and
// kAdjustDown otherwise.
QString AdjustBatch(qint64 memberId, qint64 levelId, qint64 n, bool managed, const QString &user)
{
    QStringList s;
    s << QStringLiteral("update picuslink set FCSJIFEN=IfNull(FCSJIFEN,0)+(%1),FCSDENGJIID=%2 where FItemID=%3")
             .arg(n)
             .arg(levelId)
             .arg(memberId);
    if (managed && n != 0)
        s << historyInsert(memberId, n, n > 0 ? kAdjustUp : kAdjustDown, user, QStringLiteral("积分调整"));
    return joinBatch(s);
}

QString RedeemBatch(qint64 memberId, qint64 n, bool managed, const QString &user, const QString &memo)
{
    QStringList s;
    // The guard's condition is that the stored points are at least n, so a redemption larger than
    // the balance meets kTooManyPoints instead of driving points negative; e.g. 120 points and n =
    // 50 leaves 70, with a history row of -50.
    s << BuildGuardSQL(QStringLiteral("(select IfNull(FCSJIFEN,0) from picuslink where FItemID=%1)>=%2").arg(memberId).arg(n),
                       kTooManyPoints);
    s << QStringLiteral("update picuslink set FCSJIFEN=IfNull(FCSJIFEN,0)-(%1) where FItemID=%2").arg(n).arg(memberId);
    if (managed)
        s << historyInsert(memberId, -n, kRedeemed, user, memo);
    return joinBatch(s);
}

// ---- Points history -----------------------------------------------------------------------------

QString MemberHistorySQL(qint64 memberId)
{
    return QStringLiteral(" select * from V_CSJIFEN where FCSID=%1 order by FInterID DESC").arg(memberId);
}

QStringList HistorySearchColumns()
{
    return {QStringLiteral("FOPERATOR"), QStringLiteral("FSTYLE"), QStringLiteral("FMEMO"), QStringLiteral("FCSNAME"),
            QStringLiteral("FDJNAME")};
}

QString HistorySearchSQL(const QString &text, const QDate &from, const QDate &to)
{
    // The upper bound is the day after to, so rows stamped during the to day still fall inside the
    // range.
    return QStringLiteral(" select * from V_CSJIFEN where FCREATEDATETIME>=")
           + SqlQuote(from.toString(QStringLiteral("yyyy-MM-dd"))) + QStringLiteral("   and FCREATEDATETIME<=")
           + SqlQuote(to.addDays(1).toString(QStringLiteral("yyyy-MM-dd")))
           + WordConditions(text.trimmed(), HistorySearchColumns()) + QStringLiteral(" order by FCREATEDATETIME DESC ");
}

// Deletes one history row and takes its points back off the member. points is the signed value
// that was read, so deleting a -50 redemption row gives "-(-50)" and adds 50 back. logStatement
// goes last and is dropped when empty.
QString HistoryDeleteBatch(qint64 interId, qint64 memberId, qint64 points, const QString &logStatement)
{
    QStringList s;
    // Only while the row is still there as it was read: a second delete of it moves nothing.
    s << BuildGuardSQL(QStringLiteral("exists(select 1 from piCSJIFEN where FInterID=%1 and FCSID=%2 and FJIFEN=%3)")
                           .arg(interId)
                           .arg(memberId)
                           .arg(points),
                       kRowGone);
    s << QStringLiteral(" delete from piCSJIFEN where FInterID=%1").arg(interId);
    s << QStringLiteral("update picuslink set FCSJIFEN=IfNull(FCSJIFEN,0)-(%1) where FItemID=%2").arg(points).arg(memberId);
    s << logStatement;
    return joinBatch(s);
}

// ---- Settings -----------------------------------------------------------------------------------

std::optional<QString> AmountPerPoint(const QString &typed)
{
    const QString t = typed.trimmed();
    // Empty input and a value of 0 both fall back to "10". Negative or non-numeric input gives
    // nothing, and any other value is returned as trimmed text, e.g. " 2.5 " gives "2.5".
    if (t.isEmpty())
        return QStringLiteral("10");
    const auto value = IsFloat(t) ? ParseNumber(t, EmptyText::IsError) : std::nullopt;
    if (!value || *value < 0)
        return std::nullopt;
    if (*value == 0)
        return QStringLiteral("10");
    return t;
}

QStringList SettingsKeys()
{
    // The order matters: SettingsBatch pairs these keys by index with manage, style and perAmount.
    return {QStringLiteral("是否启用积分管理"), QStringLiteral("积分管理积分方式"), QStringLiteral("积分多少元可积一分")};
}

QString SettingsBatch(const std::optional<QString> &manage, const std::optional<QString> &style,
                      const std::optional<QString> &perAmount)
{
    const QStringList keys = SettingsKeys();
    const std::optional<QString> *values[] = {&manage, &style, &perAmount};
    QStringList lines;
    // Only values that are present produce an update; when all three are absent the result is an
    // empty string.
    for (int i = 0; i < 3; ++i)
        if (*values[i])
            lines << QStringLiteral(" update pisysparameter set fparameter=") + SqlQuote(**values[i])
                         + QStringLiteral(" where fname=") + SqlQuote(keys[i]);
    return lines.isEmpty() ? QString() : joinBatch(lines);
}

QString ResetBatch(const QString &logStatement)
{
    // Sets every member's points to 0 and deletes the whole history before the log statement.
    return joinBatch({QStringLiteral(" update picuslink set FCSJIFEN=0 "), QStringLiteral(" delete from piCSJIFEN "),
                      logStatement});
}

} // namespace tavrin::membersql
