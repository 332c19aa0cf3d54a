/*
 * Turns a stored colour parameter into a QColor. The trimmed text is first looked up, lowercased,
 * in a static table of identifiers, and is otherwise read as a "$" or "0x" hex number or a decimal
 * number. Any value with bits above the low 24 is rejected, and the three blue-green-red bytes are
 * reordered into QColor's red, green, blue arguments.
 */
#include "shell/uniMainNotices.h"

#include <QHash>

namespace tavrin::shell {

QColor ColorFromParameter(const QString &text)
{
    const QString t = text.trimmed();
    // Blank or whitespace-only text gives an invalid QColor before the table is consulted.
    if (t.isEmpty())
        return {};
    // Stored values are blue-green-red numbers; identifiers name the same values.
    static const QHash<QString, quint32> names = {
        {QStringLiteral("clblack"), 0x000000},     {QStringLiteral("clmaroon"), 0x000080},
        {QStringLiteral("clgreen"), 0x008000},     {QStringLiteral("clolive"), 0x008080},
        {QStringLiteral("clnavy"), 0x800000},      {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x808000},      {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clsilver"), 0xC0C0C0},    {QStringLiteral("clred"), 0x0000FF},
        {QStringLiteral("cllime"), 0x00FF00},      {QStringLiteral("clyellow"), 0x00FFFF},
        {QStringLiteral("clblue"), 0xFF0000},      {QStringLiteral("clfuchsia"), 0xFF00FF},
        {QStringLiteral("claqua"), 0xFFFF00},      {QStringLiteral("clwhite"), 0xFFFFFF},
        {QStringLiteral("clltgray"), 0xC0C0C0},    {QStringLiteral("cldkgray"), 0x808080},
        {QStringLiteral("clmoneygreen"), 0xC0DCC0}, {QStringLiteral("clskyblue"), 0xF0CAA6},
        {QStringLiteral("clcream"), 0xF0FBFF},     {QStringLiteral("clmedgray"), 0xA4A0A0},
        {QStringLiteral("clbtnface"), 0xF0F0F0},   {QStringLiteral("clwindow"), 0xFFFFFF},
        {QStringLiteral("clwindowtext"), 0x000000}, {QStringLiteral("clhighlight"), 0xD77800},
        {QStringLiteral("clinfobk"), 0xE1FFFF},    {QStringLiteral("clgradientactivecaption"), 0xF1D9B9},
        {QStringLiteral("clactivecaption"), 0xD1B499}, {QStringLiteral("clinactivecaption"), 0xDBCDBF},
    };
    quint32 bgr = 0;
    bool ok = false;
    // Lowercasing lets "clWhite" and "CLWHITE" match the same key, and an identifier wins before
    // any numeric reading is tried.
    const auto it = names.constFind(t.toLower());
    if (it != names.constEnd()) {
        bgr = it.value();
        ok = true;
    } else if (t.startsWith(QLatin1Char('$'))) {
        // For example, "$FF" gives 0xFF; toUInt leaves ok false on a non-hex digit or a value
        // wider than 32 bits.
        bgr = t.mid(1).toUInt(&ok, 16);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        bgr = t.mid(2).toUInt(&ok, 16);
    } else {
        // Read as 64-bit so that negatives can be seen and refused: "-1" fails the range test,
        // while "16777215" passes it.
        const qlonglong v = t.toLongLong(&ok, 10);
        ok = ok && v >= 0 && v <= 0xFFFFFFFFLL;
        bgr = quint32(v);
    }
    if (!ok || bgr > 0x00FFFFFF)
        return {};   // system colours (high byte set) and junk: no colour
    // Low byte to red, high byte to blue: "$0000FF" gives QColor(255,0,0), and "$FF0000" gives
    // QColor(0,0,255).
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace tavrin::shell
