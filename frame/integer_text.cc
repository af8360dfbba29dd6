/*
 * Strict integer reading for report parameters: a text must be an optional sign and decimal digits
 * before the runtime converts it, so blanks and hex forms fall to the default or an error.
 */
#include "frame/integer_text.h"

#include "host/vcl/convert.h"
#include "host/vcl/exceptions.h"

namespace frame {

namespace {

bool SinalEDigitos(const std::string& text) {
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  // A lone sign, or empty text, has no digits.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

bool TryInteiro(const std::string& text, int& value) {
  // Once the form is checked, the runtime reads the digits and the range.
  return SinalEDigitos(text) && vcl::TryStrToInt(text, value);
}

int InteiroOuPadrao(const std::string& text, int padrao) {
  int value;
  return TryInteiro(text, value) ? value : padrao;
}

int Inteiro(const std::string& text) {
  int value;
  if (!TryInteiro(text, value)) {
    throw vcl::EConvertError("'" + text + "' não é um valor inteiro válido");
  }
  return value;
}

}  // namespace frame
