#pragma once
// Small shared helpers: server values and counts, new ids, splitting texts, input checks, the chart
// work table, local time stamps, file chores, the server's clock, the short-date format and the
// device identity of the session.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin {

// ---- Server values ------------------------------------------------------------------------------
// Where is empty or a condition beginning with " where ".

// "select max(Field) as Field from Table Where" plus one; "1" when there is no value.
// No value when the call failed or the stored value is not an integer (the caller must not insert).
std::optional<QString> GetMaxPlusOne(const QString &table, const QString &field, const QString &where);
// The statement GetMaxPlusOne reads (for a step that reads it ahead with others).
QString MaxPlusOneSQL(const QString &table, const QString &field, const QString &where);
// A new document's internal id (the head tables of BillKinds): one above both the highest id its
// table holds and the highest id it ever gave up (cq_id_mark, kept by the data set's triggers as
// documents are deleted, cleared or carried over), so that an id is never given twice and a window
// still showing a deleted document cannot write over a new one. No value as GetMaxPlusOne.
std::optional<QString> GetNewDocumentId(const QString &table, const QString &field);
// The statement GetNewDocumentId reads (its value plus one is the id).
QString NewDocumentIdSQL(const QString &table, const QString &field);
// The same with min() and minus one; "1" when there is no value.
std::optional<QString> GetMinMinusOne(const QString &table, const QString &field, const QString &where);
// First value of "select Field from Table Where", trimmed; empty when none or on failure.
QString GetFieldValue(const QString &table, const QString &field, const QString &where);
// First value of a complete query, trimmed; empty when none or on failure.
QString GetSQLValue(const QString &sql);
// Number of rows of "select Field from Table Where"; 0 when the call fails.
int CountTableRows(const QString &table, const QString &field, const QString &where);
// Number of rows of a complete query; 0 when the call fails.
int CountSQLRows(const QString &sql);
// The count for a decision: the number of rows of a complete query, or no value when the read
// failed. Every uniqueness, in-use or last-administrator check asks this (never the two counts
// above, which read a failure as 0) and refuses with the read-failure text when there is no value:
//
//   const std::optional<int> used = CountForDecision(sql);
//   if (!used) { msg::showReadFailure(); return; }
//   if (*used > 0) { ... "已经使用" ...; return; }
//
// The statement is sent as the caller built it.
std::optional<int> CountForDecision(const QString &sql);
// Empties R_CHART_TEMP and runs the insert in one batch; true when the batch succeeded.
bool RefillChartTemp(const QString &insertSql);
// That batch's text (sent with a read of its rows in one call).
QString ChartRefillBatch(const QString &insertSql);

// ---- Text and input ----------------------------------------------------------------------------

// Pieces of Text between delimiters: each piece before a delimiter is trimmed, the rest after a
// cut is trimmed, the last piece is added untrimmed; a text without delimiter is one piece.
QStringList SplitToList(const QString &text, const QString &delimiter);
// The text converts as a floating-point number (trimmed; "." decimal point; no thousands "," ).
bool IsFloat(const QString &text);
// The text converts as a 32-bit integer.
bool IsInt(const QString &text);
// 0 when the text has the shape of a mail address, else the number of the first rule broken
// (1 "@" missing or first, 2 "@" last, 3 "." missing or first, 4 "." last, 5 "." before "@").
int CheckEmailAddress(const QString &text);
// Trimmed text of 11 characters, beginning (untrimmed) with 13, 14, 15 or 18, characters 3..11 an
// integer.
bool IsMobileNumber(const QString &text);

// ---- Report engine and program set-up --------------------------------------------------------

// Our report engine needs no registration: always true.
bool IsReportEngineReady();
// Nothing to register with our report engine: always true.
bool RegisterReportEngine();
// Puts a launcher for the program on the user's desktop (Name.desktop). Reports nothing when it
// cannot be made.
void CreateDesktopShortcut(const QString &name);

// ---- Local time and files ----------------------------------------------------------------------

// Local date and time as 14 digits yyyyMMddhhmmss.
QString GetTimeStamp();
QString GetDateTimeDigits();
// Deletes every file of a folder; sub-folders and files that cannot be deleted stay.
void DeleteFolderFiles(const QString &folder);
// Size in kilobytes, rounded to a whole number ("0" for a missing file or a folder).
QString GetFileSizeKB(const QString &fileName);
// The whole-number size of GetFileSizeKB is above the limit.
bool IsFileLargerThanKB(const QString &fileName, int limitKB);

// ---- Dates -------------------------------------------------------------------------------------

// The short-date format of the program ("yyyy-MM-dd" unless changed); thread-safe.
void SetShortDateFormat(const QString &format);
QString ShortDateFormat();
QString FormatShortDate(const QDate &date);
// Strict parse with the short-date format; an invalid QDate when the text does not fit.
QDate ParseShortDate(const QString &text);

// The data server's clock ("select datetime()" / "select date()"): the local time when the reply
// is empty (failed call); no value when a reply cannot be parsed.
std::optional<QDateTime> GetServerDateTime();
std::optional<QDate> GetServerDate();
// The statement GetServerDate reads ("select date()"), for a step that reads it ahead.
QString ServerDateSQL();
// A date and time as the server writes it ("yyyy-MM-dd HH:mm:ss" and the like, or a short date);
// no value when it is none.
std::optional<QDateTime> ParseServerDateTime(const QString &text);

// ---- Device identity ---------------------------------------------------------------------------

// Fills gSysParas.DS_()* (soft name, CSID "0", MAC, serial, computer name, IPv4, web IP empty).
void FillDeviceInfo();

} // namespace tavrin
