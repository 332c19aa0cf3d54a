#pragma once
// Text and numbers on their way into SQL, and numbers on their way to the screen.
//
// SQL literals: typed text enters a statement only through SqlQuote (or SqlEscape where the
// caller writes the quotes itself). Single quotes are doubled. A batch is split into statements at
// CR LF pairs only, so a CR LF inside a text would split the batch: it is written as the
// concatenation '...'||char(13,10)||'...', which SQLite reads back as the same text. A lone CR or
// a lone LF stays as it is.
//
// Numbers: every reader removes "," and trims before converting; the whole rest must then be a
// number (no trailing garbage, no "1.2.3"). An empty text counts as 0 where the caller says so.
//
// Display formats: number patterns of the kind "#,##0.00", "0.000000", "#0.00" (see FormatFloat).
// The numbers themselves are read, rounded and formatted by Decimal; the functions here are the
// forms the callers of doubles use.
#include "common/Decimal.h"

#include <QString>
#include <optional>

namespace tavrin {

// ---- SQL text literals -------------------------------------------------------------------------

// 'text' with every single quote doubled and every CR LF written as '||char(13,10)||'.
QString SqlQuote(const QString &text);
// The inside of a literal: the same escaping without the surrounding quotes, for statements that
// write the quotes as pieces ("'%" + SqlEscape(word) + "%'").
QString SqlEscape(const QString &text);
// "text" with every double quote doubled and every CR LF written as "||char(13,10)||" (the
// operation log writes its values between double quotes).
QString SqlDoubleQuote(const QString &text);
QString SqlEscapeDouble(const QString &text);

// ---- Strict number parse -----------------------------------------------------------------------

// The number of a text after removing every "," and trimming; no value when the rest is not
// wholly a decimal number (optional sign, digits with at most one ".", optional exponent).
// An empty rest gives 0 with EmptyText::IsZero (the default), else no value.
std::optional<double> ParseNumber(const QString &text, EmptyText empty = EmptyText::IsZero);
// The same for whole numbers in 64 bits (no "." or exponent allowed).
std::optional<qint64> ParseInteger(const QString &text, EmptyText empty = EmptyText::IsZero);
// A 32-bit integer as the integer checks of the program take it: trimmed, optional sign, digits
// (or "$"/"0x" hex); no "," removal. Used by IsInt.
std::optional<int> ParseInt32(const QString &text);

// An id as it goes into SQL bare: the text, trimmed, must be wholly a whole number in 64 bits
// (optional sign, digits; no "," anywhere); the value is its decimal text ("007" -> "7"). An empty
// text is no id, or "0" with EmptyText::IsZero.
std::optional<QString> SqlId(const QString &text, EmptyText empty = EmptyText::IsError);
// The id of a stored row (document, line, record): SqlId that is 1 or more. "0" (new, none),
// negatives, "" and "1,2" are no id.
std::optional<QString> SqlPositiveId(const QString &text);

// The number text as it goes into SQL: commas removed, trimmed, checked strictly, leading "+"
// dropped, the digits otherwise kept as the user wrote them ("1,234.50" -> "1234.50");
// empty counts as "0" with EmptyText::IsZero. No value when the text is not a number.
std::optional<QString> SqlNumber(const QString &text, EmptyText empty = EmptyText::IsZero);

// A stored running figure (stock, arrears, account balance, delivered quantity) moved by a number:
// "round(current<sign>(delta),d)". The database adds in binary floating point, so without the
// rounding 100 + 749.55 - 300 - 449.55 is stored as 99.9999999999999 and sums drift over the years.
// d is the decimals the figure's display pattern shows, or the delta's own decimals when it has
// more, so that a movement is never cut. current is SQL ("IfNull(FStockQty,0)"); delta is a plain
// number text (SqlNumber, Decimal::toString) or SQL of a figure already stored at the pattern's
// precision; sign is '+' or '-'.
QString RoundedMoveSql(const QString &current, QChar sign, const QString &delta, const QString &pattern);
// The decimals a display pattern shows: "#,##0.00" 2, "#0" 0, "0.000000" 6 (the first section).
int PatternDecimals(const QString &pattern);

// ---- Display formats ---------------------------------------------------------------------------

// Formats a number with a display pattern (Decimal::format): the value is taken as its shortest
// decimal text (the digits that read back as the same double), cut to 15 significant digits, then
// rounded at the shown decimals half away from zero, on those decimal digits (so 1.005 -> "1.01",
// 2.675 -> "2.68", -0.5 with "0" -> "-1"). NaN and infinities give "NAN", "INF", "-INF".
QString FormatFloat(const QString &pattern, double value);
// The number of a display text: ParseNumber with an empty text as 0.
std::optional<double> ReadDisplayNumber(const QString &text);

// The system's precision patterns (qtyround, priceround, jineround, zhekoulvround of the calling
// thread's session, Session.h); an empty pattern falls back to "0.00" ("0.000000" for the discount rate).
QString FormatQty(double value);
QString FormatPrice(double value);
QString FormatJine(double value);
QString FormatZhekoulv(double value);
// The same patterns, for exact values: total.format(JinePattern()).
QString QtyPattern();
QString PricePattern();
QString JinePattern();
QString ZhekoulvPattern();

} // namespace tavrin
