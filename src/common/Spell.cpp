// Pinyin codes of names, worked on the GBK bytes of the text.
#include "common/Spell.h"

#include "common/SpellTables.h"

namespace tavrin {

namespace {

// The texts of row 0xA2 (numbers in circles, brackets and Roman numerals), by trail byte.
QString rowA2(int trail)
{
    // Each run numbers its trail bytes from 1. For example, trail 0xB3 falls in {0xB1, 0xC4} and
    // gives 0xB3 - 0xB1 + 1 = 3. Trails between runs give an empty text.
    struct Run { int from, to; };
    static const Run runs[] = {{0xA1, 0xAA}, {0xB1, 0xC4}, {0xC5, 0xD8}, {0xD9, 0xE2}, {0xE5, 0xEE}, {0xF1, 0xFC}};
    for (const Run &r : runs)
        if (trail >= r.from && trail <= r.to)
            return QString::number(trail - r.from + 1);
    return QString();
}

// Greek letters of row 0xA6, in alphabet order.
const char *const kGreek[24] = {"a", "b", "g", "d", "e", "z", "e", "th", "i", "k", "l", "m",
                                "n", "x", "o", "p", "r", "s", "t", "u", "ph", "kh", "ps", "o"};

int syllableNumber(int lead, int trail)
{
    // A byte pair outside the double-byte ranges counts as having no syllable.
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE)
        return 0;
    // The index table has one row per lead byte from 0x81 and one slot per trail byte from 0x40.
    // Lead 0x81 with trail 0x40 is slot 0.
    const int pos = (lead - 0x81) * spell::kIndexRowLength + (trail - 0x40);
    const int n = spell::kCharIndex[pos];
    // 0 means "no syllable", so entry 0 of kSyllables is never used as pinyin. Table values past
    // the syllable list are treated the same way.
    return n < spell::kSyllableCount ? n : 0;
}

bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    // Only ASCII counts. Letters and digits of other scripts are not kept.
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

struct Range { int from, to; char letter; };
// Each range is over lead*256 + trail. For example, bytes 0xB0 0xA1 give 176*256 + 161 = 45217,
// the first 'A' code. No range gives I, U or V.
const Range kRanges[] = {
    {45217, 45252, 'A'}, {45253, 45760, 'B'}, {45761, 46317, 'C'}, {46318, 46825, 'D'}, {46826, 47009, 'E'},
    {47010, 47296, 'F'}, {47297, 47613, 'G'}, {47614, 48118, 'H'}, {48119, 49061, 'J'}, {49062, 49323, 'K'},
    {49324, 49895, 'L'}, {49896, 50370, 'M'}, {50371, 50613, 'N'}, {50614, 50621, 'O'}, {50622, 50905, 'P'},
    {50906, 51386, 'Q'}, {51387, 51445, 'R'}, {51446, 52217, 'S'}, {52218, 52697, 'T'}, {52698, 52979, 'W'},
    {52980, 53640, 'X'}, {53689, 54480, 'Y'}, {54481, 55289, 'Z'},
};

} // namespace

QString GetPYM(const QString &text, int options, int maxLength)
{
    // A negative options value or a maxLength of 0 or less gives an empty result.
    if (options < 0 || maxLength <= 0)
        return QString();
    const bool whole = options & 1;
    const bool mark = options & 2;
    const bool all = options & 4;
    const QByteArray b = ToGbk(text);
    QString result;
    qsizetype i = 0;
    while (i < b.size()) {
        const int lead = quint8(b.at(i));
        const int next = i + 1 < b.size() ? quint8(b.at(i + 1)) : -1;
        // A byte is handled alone when it is below 0x81, or when no usable trail follows: it is
        // the last byte, or the next byte is below 0x40. A lone 0x80 is decoded by FromGbk rather
        // than taken as Latin-1.
        if (lead < 0x81 || next < 0x40) {
            const QString c = lead < 0x80 ? QString(QChar(char16_t(lead))) : FromGbk(b.mid(i, 1));
            if (all || (c.size() == 1 && isAsciiLetterOrDigit(c.at(0))))
                result += c.toUpper();
            ++i;
            continue;
        }
        const int trail = next;
        // Both bytes are consumed even when the character yields no pinyin.
        i += 2;
        QString piece;
        bool none = false;
        // A trail at or above 0xA1 that lies outside the runs gives an empty piece without setting
        // none, so no "?" is added for it.
        if (lead == 0xA2) {
            if (trail >= 0xA1)
                piece = rowA2(trail);
            else
                none = true;
        } else if (lead == 0xA3) {
            if (trail >= 0xA1 && trail <= 0xFE) {
                // A full-width form maps to ASCII by dropping 0x80 from the trail. For example,
                // 0xC1 gives 0x41, 'A'.
                const QChar c(char16_t(trail - 0x80));
                if (all || isAsciiLetterOrDigit(c))
                    piece = c;
            } else {
                none = true;
            }
        } else if (lead == 0xA6) {
            // The two 24-character runs both map to the same upper-case Latin text.
            if (trail >= 0xA1 && trail <= 0xB8)
                piece = QString::fromLatin1(kGreek[trail - 0xA1]).toUpper();
            else if (trail >= 0xC1 && trail <= 0xD8)
                piece = QString::fromLatin1(kGreek[trail - 0xC1]).toUpper();
            else
                none = true;
        } else {
            const int n = syllableNumber(lead, trail);
            if (n == 0) {
                none = true;
            } else {
                const QString syl = QString::fromLatin1(spell::kSyllables[n]).toUpper();
                // With bit 0 clear, only the first letter is kept. For example, a syllable "zhong"
                // becomes "Z".
                piece = whole ? syl : syl.left(1);
            }
        }
        if (none && mark)
            piece = QStringLiteral("?");
        result += piece;
    }
    // The cut is applied to the finished text, so a whole syllable can be split at the limit.
    return result.left(maxLength);
}

QChar GetPinyinInitialW(QChar ch)
{
    // The second-level characters of GB2312 (GBK leads 0xD8..0xF7), in lower case; two of them
    // are kept in upper case as the system always gave them.
    if (ch == QChar(0x4F57))
        return QLatin1Char('T');
    if (ch == QChar(0x5421))
        return QLatin1Char('B');
    const QByteArray b = ToGbk(QString(ch));
    // A character that encodes to one byte, or that does not convert to exactly two bytes, has no
    // initial here.
    if (b.size() != 2)
        return QChar();
    const int lead = quint8(b.at(0)), trail = quint8(b.at(1));
    if (lead < 0xD8 || lead > 0xF7 || trail < 0xA1)
        return QChar();
    const int n = syllableNumber(lead, trail);
    if (n == 0)
        return QChar();
    return QLatin1Char(spell::kSyllables[n][0]);
}

QChar GetPinyinInitialGB(const QByteArray &gbkBytes, QChar ch)
{
    // Missing bytes count as 0, so an empty or single-byte input yields a code below every range
    // and reaches GetPinyinInitialW.
    const int first = gbkBytes.size() > 0 ? quint8(gbkBytes.at(0)) : 0;
    const int second = gbkBytes.size() > 1 ? quint8(gbkBytes.at(1)) : 0;
    const int code = first * 256 + second;
    for (const Range &r : kRanges)
        if (code >= r.from && code <= r.to)
            return QLatin1Char(r.letter);
    // The first characters of row 0xD1 (压 to 阎, codes 53665..53688) lie between the X and Y
    // ranges; they take their initial from the character index instead of staying without one.
    if (code >= 53641 && code <= 53688) {
        const int n = syllableNumber(first, second);
        if (n != 0)
            return QChar(QLatin1Char(spell::kSyllables[n][0])).toUpper();
    }
    return GetPinyinInitialW(ch);
}

QString GetPinyinInitials(const QString &text)
{
    QString result;
    // Each QChar is looked up on its own, and GBK bytes are computed per character.
    for (QChar ch : text) {
        const QByteArray b = ToGbk(QString(ch));
        const QChar letter = GetPinyinInitialGB(b, ch);
        // A null or blank initial keeps the original character, so letters, digits and symbols
        // pass through unchanged.
        if (!letter.isNull() && !letter.isSpace())
            result += letter;
        else
            result += ch;
    }
    return result;
}

} // namespace tavrin
