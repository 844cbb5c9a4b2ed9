// How the evaluator reads the numbers and character constants of an
// operand, looked at from the outside: the places where what is written is
// not what is read (a character that counts as digit 0, a number that reads
// as 0 or wraps, characters of a constant that are dropped). Used by the
// opt-in "number" warning; the evaluator itself does not use it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace koble {

// One sentence per surprise in an expression text (upper-cased outside
// quotes, as the splitter leaves an operand). Addressing syntax ("#", ",X",
// brackets) is taken as punctuation. Empty when everything reads as written.
std::vector<std::string> NumberReadingProblems(std::string_view expression);

// The same for a data list (DB, DW, DD): quoted elements are texts, not
// constants, and are skipped.
std::vector<std::string> DataListReadingProblems(std::string_view list);

}  // namespace koble
