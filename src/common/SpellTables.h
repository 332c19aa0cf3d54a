#pragma once
// Tables of the pinyin codes (generated into SpellTables.cpp by scripts/gen_pinyin_tables.py).
namespace tavrin::spell {

// Syllables by number; number 0 is "no pinyin". Lower case, u-umlaut written "v", at most six letters.
extern const int kSyllableCount;
extern const char *const kSyllables[];
// Syllable number of every GBK double-byte code at (lead - 0x81) * 191 + (trail - 0x40).
inline constexpr int kIndexRowLength = 191;
inline constexpr int kIndexSize = 126 * 191;
extern const unsigned short kCharIndex[kIndexSize];

} // namespace tavrin::spell
