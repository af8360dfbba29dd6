/*
 * Checks that only sign-and-digit texts within int's range read as integers, with the rest giving
 * the default 7, and that the strict form raises the runtime's conversion message for texts with
 * blanks or for empty text.
 */
#include "frame/integer_text.h"

#include <gtest/gtest.h>

#include <string>

#include "host/vcl/exceptions.h"

namespace {

TEST(IntegerTextTest, SignAndDigitsOnly) {
  struct Case {
    const char* text;
    int expected;  // with the default 7
  };
  // 2147483647 is the largest int; 2147483648 passes the sign-and-digits check but fails the
  // runtime's range, so it gives the default.
  const Case cases[] = {
      {"12", 12}, {"-3", -3}, {"+4", 4}, {"0007", 7}, {"2147483647", 2147483647},
      {"", 7}, {" ", 7}, {"1 ", 7}, {" 1", 7}, {"\t1", 7}, {"1\n", 7}, {"+", 7}, {"-", 7},
      {"1.0", 7}, {"1-2", 7}, {"$1F", 7}, {"0x10", 7}, {"2147483648", 7}, {"x", 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(frame::InteiroOuPadrao(c.text, 7), c.expected) << "'" << c.text << "'";
  }
}

TEST(IntegerTextTest, StrictFormRaisesTheRuntimeMessage) {
  EXPECT_EQ(frame::Inteiro("-15"), -15);
  for (const std::string text : {"3 ", " 3", ""}) {
    try {
      frame::Inteiro(text);
      ADD_FAILURE() << "'" << text << "' was read as an integer";
    } catch (const vcl::EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + text + "' não é um valor inteiro válido");
    }
  }
}

}  // namespace
