// The stored form of DOS attributes in the extended attribute user.DOSATTRIB,
// as the other DOS layers on Linux write it.
//
// Two forms exist. The short one is the text "0x" + hex digits, maybe with a
// NUL and more after it. The long one, written by file servers, is a packed
// record: the hex text (possibly empty) with its NUL, a 16-bit version, the
// version again, then the version's fields: the 32-bit attribute word and
// more (sizes, create and change times) that are not ours. Its fields are
// little-endian and aligned from the start of the value: 16-bit ones on 2,
// everything from the version's fields on on 4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos::detail {

// The DOS bits the layer owns in the attribute word: read-only, hidden,
// system, directory and archive. Every other bit belongs to whoever wrote it.
inline constexpr uint32_t kOwnedAttrBits = 0x37;

// The attribute word of a stored value in any of its forms; false when the
// value holds none (empty, garbled, or a record that marks it not valid).
bool ParseDosAttrib(std::string_view value, uint32_t& word);

// The value to store for the DOS attribute bits `attr`, keeping of `old`
// (the value stored now, empty when none) whatever the layer does not own:
// the other bits of the word and, in the long form, every other field.
std::string UpdateDosAttrib(std::string_view old, uint8_t attr);

}  // namespace dos::detail
