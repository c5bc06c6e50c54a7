// Bytes that come from files and stored fields (a machine file, a script, the
// launcher image, the shell's patched block) made safe to put into a message
// on the user's terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace proc {

// The longest piece of an offending line that a message quotes.
constexpr size_t kQuoteMax = 80;

// Printable characters of valid UTF-8 stay as they are; control characters
// (C0, DEL, C1) and bytes that are not valid UTF-8 are written as \xNN, so
// that nothing reaches the terminal as a control sequence. At most maxChars
// characters of the input are shown; a longer input ends in "...".
std::string Printable(std::string_view bytes, size_t maxChars = kQuoteMax);

}  // namespace proc
