// The text a number cell gives: the digits a spreadsheet shows for the number
// in its General format, so that a value typed into a workbook as 100000
// reads back as "100000", never as "1e+05".
#pragma once

#include <string>

namespace xlsdriver {

// The number as a spreadsheet shows it, always with a dot for the decimal
// point and without group separators:
// - a whole number below 2^53 in size (the whole numbers a double holds
//   without a gap, every one of up to 15 digits among them): all its digits,
//   "-" before a negative one, "0" for either zero;
// - any other number is rounded to 15 significant digits, the precision a
//   spreadsheet keeps, so binary noise never shows (0.1 gives "0.1", 0.1 + 0.2
//   gives "0.3"); then
//   - below 10^15 in size and, once rounded, not below 10^-14: plain decimal
//     without trailing zeros ("0.0001", "123456.789012346", "0.00000000000001",
//     999999999999999.9 gives "1000000000000000");
//   - beyond, where spreadsheets show the exponent too: the digits, "E", a
//     sign and at least two exponent digits ("1E+20", "1.23456789012346E+19",
//     "1.5E-15"), as LibreOffice and Excel show such a number;
// - infinity and NaN, which no spreadsheet holds as a number: "#NUM!".
std::string NumberToText(double value);

} // namespace xlsdriver
