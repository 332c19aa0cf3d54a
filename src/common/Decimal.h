#pragma once
// Amounts, quantities and prices as exact decimals.
//
// A Decimal is a coefficient of up to 38 digits times a power of ten, so 0.01 is exactly one
// hundredth and ten thousand lines of 0.01 add up to exactly 100. Amounts travel as text (the
// cells of the grids, the values of the data server) and are read with Decimal::parse; a double
// that must be shown goes through Decimal::fromDouble, which takes its shortest decimal text cut to
// 15 significant digits. Rounding is half away from zero on the decimal digits (1.005 -> 1.01,
// 2.675 -> 2.68, -0.5 -> -1).
//
// Usage:
//   Decimal total;
//   for (const QString &cell : cells) {
//       const auto v = Decimal::parse(cell);          // "1,234.5" -> 1234.5, "" -> 0
//       if (!v) return refuse();                       // not a number
//       total += *v;
//   }
//   label->setText(total.format(QStringLiteral("#,##0.00")));
//   const QString literal = total.rounded(2).toString();   // "1234.50" -> "1234.5", for SQL
//
// An operation whose result does not fit 38 digits gives an invalid Decimal (isValid() false); it
// stays invalid through later arithmetic, formats as "NAN" and converts to NaN.
#include <QString>
#include <compare>
#include <optional>

namespace tavrin {

// How a blank text reads: as 0, or as no number.
enum class EmptyText { IsZero, IsError };

class Decimal {
public:
    Decimal() = default;   // zero
    static Decimal fromInt(qint64 value);
    // The text after removing every "," and trimming: optional sign, digits with at most one ".",
    // optional exponent ("1e3"). A blank rest is 0 with EmptyText::IsZero, else no value; anything
    // else (letters, "1.2.3", "1 2", "inf") is no value, as is a magnitude beyond 1e308.
    static std::optional<Decimal> parse(const QString &text, EmptyText empty = EmptyText::IsZero);
    // The double's shortest decimal text (the digits that read back as the same double), cut to
    // 15 significant digits half away from zero. No value for NaN and infinities.
    static std::optional<Decimal> fromDouble(double value);

    bool isValid() const { return m_valid; }
    bool isZero() const { return m_valid && m_coef == 0; }
    bool isNegative() const { return m_valid && m_coef < 0; }
    // True when the value has no fraction.
    bool isWhole() const;

    // The nearest double (NaN when invalid).
    double toDouble() const;
    // The value when it is whole and fits 64 bits.
    std::optional<qint64> toInt64() const;
    // Plain text without exponent, thousands separators or trailing zeros: "-1234.5", "0.001",
    // "100", "0"; "NAN" when invalid. This is the form a number takes in SQL.
    QString toString() const;

    // Rounded half away from zero to `decimals` places (negative: to tens, hundreds...).
    Decimal rounded(int decimals) const;
    // Cut to `digits` significant digits, half away from zero.
    Decimal roundedSignificant(int digits) const;

    // Through a display pattern such as "#,##0.00", "0.000000", "#0.##", "0.00;(0.00);'zero'":
    //  - up to three sections "positive;negative;zero"; the negative section is written without
    //    sign, the zero section is used when the value rounds to zero under the first section; an
    //    empty section falls back to the first;
    //  - "0" a digit always shown, "#" a digit shown when significant, "." the decimal point, ","
    //    in the integer part asks for thousands separators, text in '...' or "..." and other
    //    characters are copied as they stand (before and after the digits);
    //  - an empty pattern gives the general form: at most 15 significant digits, an exponent
    //    ("1.5E+20", "1E-05") outside 1e-5 .. 1e15.
    // The value is rounded at the shown decimals half away from zero; a negative value that
    // rounds to zero shows no minus sign.
    QString format(const QString &pattern) const;

    // Division rounded half away from zero to `decimals` places; no value when dividing by zero.
    std::optional<Decimal> divided(const Decimal &by, int decimals) const;

    Decimal operator-() const;
    Decimal operator+(const Decimal &o) const;
    Decimal operator-(const Decimal &o) const;
    Decimal operator*(const Decimal &o) const;
    Decimal &operator+=(const Decimal &o) { return *this = *this + o; }
    Decimal &operator-=(const Decimal &o) { return *this = *this - o; }
    Decimal &operator*=(const Decimal &o) { return *this = *this * o; }
    // Invalid values compare equal to each other and below every valid value.
    bool operator==(const Decimal &o) const;
    std::strong_ordering operator<=>(const Decimal &o) const;

private:
    Decimal(__int128 coef, int exp);
    static Decimal invalid();
    void normalize();

    __int128 m_coef = 0;   // value = m_coef * 10^m_exp; no trailing zeros in m_coef
    int m_exp = 0;
    bool m_valid = true;
};

} // namespace tavrin
