/*
 * Converts a table cell by a character scan that copies the sign, digits, optional fraction and
 * exponent into a string, which strtod then turns into the value. Only an empty or all-white-space
 * cell reports blank; every other cell that does not convert gives 0.
 */
#include "fuzz/cell_oracle.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace oracle {
namespace {

// The "C" locale's white space: space, and tab through carriage return.
bool Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Conversion ConvertCellSimply(std::string_view cell) {
  std::size_t at = 0;
  while (at < cell.size() && Space(cell[at])) at++;
  if (at == cell.size()) return {true, 0.0};

  std::string number;  // the matched text, handed to strtod
  if (cell[at] == '+' || cell[at] == '-') number += cell[at++];
  int digits = 0;
  while (at < cell.size() && Digit(cell[at])) {
    number += cell[at++];
    digits++;
  }
  if (at < cell.size() && cell[at] == '.') {
    number += cell[at++];
    while (at < cell.size() && Digit(cell[at])) {
      number += cell[at++];
      digits++;
    }
  }
  // A lone sign or a lone '.' holds no digit, so "-." and "." both give 0.
  if (digits == 0) return {false, 0.0};
  if (at < cell.size() && (cell[at] == 'e' || cell[at] == 'E')) {
    std::string exponent = "e";
    at++;
    if (at < cell.size() && (cell[at] == '+' || cell[at] == '-')) exponent += cell[at++];
    if (at == cell.size() || !Digit(cell[at])) return {false, 0.0};  // dangling exponent
    while (at < cell.size() && Digit(cell[at])) exponent += cell[at++];
    number += exponent;
  }
  // The string holds only matched text, so strtod reads all of it: "-1.5e3" gives -1500.
  const double value = std::strtod(number.c_str(), nullptr);
  if (std::isinf(value)) return {false, 0.0};  // too large for a float64
  return {false, value};                       // too small: strtod already gave 0
}

}  // namespace oracle
