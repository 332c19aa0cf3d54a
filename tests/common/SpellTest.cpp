/*
 * Tests pinyin codes built from Chinese text. GetPYM takes an options mask and a length cap,
 * GetPinyinInitials works character by character, and ToGbk and FromGbk convert text to and from
 * GBK. gbkChar names a symbol character by its GBK bytes so the test source does not need to
 * contain it.
 */
#include "common/Spell.h"

#include "QtPrint.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {
QString gbkChar(const char *hex)
{
    // fromHex turns text such as "A2D9" into two bytes, which FromGbk then decodes.
    return FromGbk(QByteArray::fromHex(hex));
}
} // namespace

TEST(Spell, FullPinyinOfNames)
{
    // Options 1 gives full pinyin and 0 gives initials ("ZG"). max caps the output length, so "张三"
    // with max 5 gives "ZHANG". A negative options value or a max of 0 gives empty output.
    struct Case { const char *name; int options; int max; const char *code; };
    const Case cases[] = {
        {"张三 abc", 1, 255, "ZHANGSANABC"},
        {"中国", 0, 255, "ZG"},
        {"中国", 0, 1, "Z"},
        {"北京市朝阳区", 1, 255, "BEIJINGSHICHAOYANGQU"},
        {"上海贸易有限公司", 1, 255, "SHANGHAIMAOYIYOUXIANGONGSI"},
        {"上海贸易有限公司", 0, 255, "SHMYYXGS"},
        {"中国银行", 1, 255, "ZHONGGUOYINHANG"},
        {"长江重工", 1, 255, "ZHANGJIANGZHONGGONG"},
        {"快乐", 1, 255, "KUAILE"},
        {"绿色", 1, 255, "LVSE"},
        {"丌丂", 1, 255, "JIYU"},
        {"钢管 DN50-3m", 1, 255, "GANGGUANDN503M"},
        {"钢管 DN50-3m", 5, 255, "GANGGUAN DN50-3M"},
        {"张三", 1, 5, "ZHANG"},
        {"张三", -1, 255, ""},
        {"张三", 1, 0, ""},
        {"", 1, 255, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetPYM(QString::fromUtf8(c.name), c.options, c.max), QString::fromUtf8(c.code)) << c.name;
}

TEST(Spell, SymbolRowsFullWidthAndGreek)
{
    // Full-width letters and digits map to their ASCII forms.
    EXPECT_EQ(GetPYM(QStringLiteral("ＡＢ１"), 1, 255), "AB1");
    EXPECT_EQ(GetPYM(QStringLiteral("ａ"), 1, 255), "a");              // full width is not upper-cased
    EXPECT_EQ(GetPYM(QStringLiteral("（"), 1, 255), "");
    EXPECT_EQ(GetPYM(QStringLiteral("（"), 4, 255), "(");
    EXPECT_EQ(GetPYM(gbkChar("A2D9"), 1, 255), "1");                  // circled one
    EXPECT_EQ(GetPYM(gbkChar("A2F1") + gbkChar("A2FC"), 1, 255), "112"); // Roman one and twelve
    EXPECT_EQ(GetPYM(gbkChar("A6C1"), 1, 255), "A");                  // alpha
    EXPECT_EQ(GetPYM(gbkChar("A6A8"), 1, 255), "TH");                 // capital theta
    EXPECT_EQ(GetPYM(QStringLiteral("。"), 1, 255), "");
    EXPECT_EQ(GetPYM(QStringLiteral("。"), 3, 255), "?");
    // A character that GBK lacks is no letter: dropped, or kept as "?" with bit 2.
    EXPECT_EQ(GetPYM(QStringLiteral("a😀b"), 1, 255), "AB");
    EXPECT_EQ(GetPYM(QStringLiteral("a😀b"), 5, 255), "A?B");
}

TEST(Spell, Initials)
{
    // Unlike GetPYM, initials leave non-Chinese characters untouched, lower case included.
    struct Case { const char *name; const char *initials; };
    const Case cases[] = {
        {"张三 abc", "ZS abc"},
        {"上海贸易有限公司", "SHMYYXGS"},
        {"丌", "j"},        // second-level characters come from the character table, lower case
        {"佗吡", "TB"},
        {"严压颜", "YYY"},  // the start of row 0xD1 lies between the X and Y ranges
        {"ABC-12", "ABC-12"},
        {"张😀", "Z😀"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetPinyinInitials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
    EXPECT_EQ(GetPinyinInitialW(QChar(0x4E0C)), QChar('j'));
    // A character with no pinyin initial gives a null QChar.
    EXPECT_TRUE(GetPinyinInitialW(QChar('a')).isNull());
}

TEST(Spell, GbkConversionRoundTrips)
{
    const QString s = QStringLiteral("中文 ABC ①");
    EXPECT_EQ(ToGbk(QStringLiteral("中")), QByteArray::fromHex("D6D0"));
    EXPECT_EQ(FromGbk(ToGbk(s)), s);
    EXPECT_EQ(ToGbk(QStringLiteral("x😀y")), "x?y");
}
