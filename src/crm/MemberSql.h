#pragma once
// The statements and input rules of the member windows: the member list, levels, level assignment
// and points adjustment, redemption, the points history, the points settings and the reset.
// Typed text enters only through SqlQuote; ids and points only as parsed numbers. Every statement
// is dialect-1 text; batches are joined by CR LF.
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin::membersql {

// History kinds.
inline const QString kEarnedByDelivery = QStringLiteral("发货增加积分");
inline const QString kAdjustUp = QStringLiteral("调整增加积分");
inline const QString kAdjustDown = QStringLiteral("调整减少积分");
inline const QString kRedeemed = QStringLiteral("兑换减少积分");
// The operation-log module of the points windows.
inline const QString kLogModule = QStringLiteral("积分管理");
// A redemption that asks for more points than the member holds.
inline const QString kTooManyPoints = QStringLiteral("【兑换积分】超出会员积分，不能兑换！");
// A history row that is already gone when its delete runs.
inline const QString kRowGone = QStringLiteral("积分明细已被删除，请刷新后再试！");

// ---- Member list --------------------------------------------------------------------------------
QString ClassTreeSQL();
// Visible customers whose number begins with the class number, by FIndex, FItemID.
QString MembersOfClassSQL(const QString &classNumber);
// The columns a search word may match.
QStringList MemberSearchColumns();
// Visible customers matching every word of the text in any search column, by name; empty for a
// blank text.
QString MembersSearchSQL(const QString &text);

// The two status-bar panels from the points settings; no value leaves a panel as it is.
struct StatusPanels {
    std::optional<QString> manage;
    std::optional<QString> style;
};
StatusPanels StatusTexts(const QString &manage, const QString &style, const QString &perAmount);

// ---- Levels -------------------------------------------------------------------------------------
QString LevelsSQL();
QString LevelComboSQL();
// The refusal of a level's name and rate (empty: acceptable) and the box at fault.
enum class LevelField { None, Name, Rate };
struct LevelCheck {
    QString message;
    LevelField field = LevelField::None;
};
LevelCheck CheckLevel(const QString &name, const QString &rate);
// Rows of another level with the same name (itemId "0" or empty for a new level).
QString LevelNameCountSQL(const QString &itemId, const QString &name);
// The insert (itemId "0" or empty) or update of a level; empty when itemId is not a whole number.
QString LevelSaveSQL(const QString &itemId, const QString &name, const QString &rate, const QString &memo);
// Customers and suppliers (hidden ones included) that hold the level.
QString LevelUsedCountSQL(qint64 levelId);
QString LevelDeleteSQL(qint64 levelId);

// ---- Member header, adjustment, redemption ------------------------------------------------------
QString MemberHeaderSQL(qint64 memberId);
QString MemberPointsSQL(qint64 memberId);
// The level and the adjustment by n in one batch; the history row only when points are managed
// and n is not 0.
QString AdjustBatch(qint64 memberId, qint64 levelId, qint64 n, bool managed, const QString &user);
// Takes n (> 0) points away; the batch fails with kTooManyPoints unless the member still holds at
// least n when it runs. The history row only when points are managed.
QString RedeemBatch(qint64 memberId, qint64 n, bool managed, const QString &user, const QString &memo);

// ---- Points history -----------------------------------------------------------------------------
// One member's rows, newest first.
QString MemberHistorySQL(qint64 memberId);
QStringList HistorySearchColumns();
// Rows created from the start of `from` to the end of `to`, matching every word, newest first.
QString HistorySearchSQL(const QString &text, const QDate &from, const QDate &to);
// Deletes the row and moves the member's points back by its points, once: the batch fails with
// kRowGone unless the row is still there with that member and those points. The log statement follows when not empty.
QString HistoryDeleteBatch(qint64 interId, qint64 memberId, qint64 points, const QString &logStatement);

// ---- Settings -----------------------------------------------------------------------------------
// The amount per point as stored: empty or zero in any spelling becomes "10"; no value for a
// text that is not a number or is negative.
std::optional<QString> AmountPerPoint(const QString &typed);
// The parameters (fname) of the settings: management on, style, amount per point.
QStringList SettingsKeys();
// The updates of the settings given (none: an empty batch).
QString SettingsBatch(const std::optional<QString> &manage, const std::optional<QString> &style,
                      const std::optional<QString> &perAmount);
// Every member's points to 0, the whole history gone, then the log statement when not empty.
QString ResetBatch(const QString &logStatement);

} // namespace tavrin::membersql
