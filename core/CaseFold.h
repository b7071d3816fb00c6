// Letter case of every script, for comparing names as Windows's file
// systems do ("ПРИВЕТ.txt" and "привет.txt" are one file) where Windows is
// not at hand: the builder and the portable code. The program itself asks
// Windows (system/PathName.h).
//
// The folding is Unicode's simple case folding (CaseFolding.txt, status C
// and S, Unicode 14) of the basic plane: Latin with all its extensions,
// Greek and Coptic, Cyrillic, Armenian, Georgian, Cherokee, Glagolitic,
// the Roman numerals and circled letters, the full-width letters and every
// other pair of the plane. A character maps to one character: "ß" stays
// "ß" (its full folding "ss" is not made), the Turkish dotted capital "İ"
// stays itself, and characters beyond the plane (Deseret, Adlam, ...) are
// left as they are.
#pragma once

#include "core/String.h"

// The folded form of one character (most often its lower case).
uint32 FoldCase(uint32 code);

// A UTF-8 text with every character folded; bytes that are no UTF-8 are
// kept. Two texts that differ only in letter case give the same result.
String FoldedText(const char* text, int32 length);
inline String FoldedText(const String& text) { return FoldedText(text.CStr(), text.Length()); }

// Equal without regard to letter case, in every script.
bool EqualNoCaseAnyScript(const String& a, const String& b);
