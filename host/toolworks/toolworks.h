// Small text utilities the reports share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace toolworks {

// A name or address as a Brazilian reader writes it, with the locale's case
// rules ("SÃO JOSÉ DOS CAMPOS" -> "São José dos Campos"). A word is a run of
// letters; each one gets its first letter in upper case and the rest in lower
// case, except:
//  - connecting words (de, da, do, das, dos, e, em, na, no, nas, nos, ao, aos,
//    à, às, com, sem, sob, por, para, pela(s), pelo(s), num, numa) stay in
//    lower case when they are not the first word and another word follows;
//    so does "d" before an apostrophe ("Santa Bárbara d'Oeste");
//  - a state code (the 27 UF codes) set off as its own part of the address,
//    after a word or one of "-/,(" and before the end or one of "-/,;.)",
//    is written in capitals ("São Paulo - SP", "Guarulhos/SP"; "Ap 12" stays);
//  - Roman numerals up to XXXIX are written in capitals ("Dom Pedro II").
// Everything that is not a letter (blanks, digits, punctuation) is kept as is.
std::string Capitalize(std::string_view text);

// A hash of the text: equal texts give equal values.
uint32_t HashOf(std::string_view text);

// Appends `item` to the list text, with `separator` before it when the list is
// not empty. `allow_repeated` false still appends (callers pass False).
void Add(std::string& list, const std::string& item, const std::string& separator,
         bool allow_repeated);

// Plain text with line breaks ("\r\n") from rich text: groups of destinations
// and control words skipped, \par and \line as line breaks, \'hh decoded in
// the document's code page (\ansicpg, Windows-1252 by default), \uN decoded,
// font, colour and style tables left out. Text that is not rich text passes
// through unchanged. Output is UTF-8.
std::string RTFToTXT(std::string_view rtf);

}  // namespace toolworks
