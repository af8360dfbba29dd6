// Report parameters read as integers. The reports convert the text of a
// parameter as the form holds it, without trimming it first, and an integer
// text is an optional sign followed by decimal digits and nothing else: " 1"
// or "1 " is not an integer, so it gives the default (or the conversion
// error) rather than 1. The runtime's own conversion (vcl::StrToIntDef)
// trims first and also reads "$1F", which is why the reports do not call it.
#pragma once

#include <string>

namespace frame {

// True and `value` set when `text` is an integer in the range of int.
bool TryInteiro(const std::string& text, int& value);

// The integer of `text`, or `padrao` when it is not one.
int InteiroOuPadrao(const std::string& text, int padrao);

// The integer of `text`; otherwise raises vcl::EConvertError with the
// runtime's message "'<text>' não é um valor inteiro válido".
int Inteiro(const std::string& text);

}  // namespace frame
