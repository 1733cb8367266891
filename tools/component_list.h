#pragma once
// Component masks as the user writes them: names of the optional components
// or a number.
//
//   list  name ( "," name )*     name: hux, bry, olmy or pylox, any letter case
//   mask  decimal 0-15, or "0x" and one hexadecimal digit
//   none  the empty mask

#include <cstdint>
#include <string>

namespace kiv {

// False, with a one-line error, for an unknown name, a repeated name, an
// empty item or a number above 0xF.
bool ParseComponentMask(const std::wstring& text, uint32_t& mask, std::wstring& error);

// "hux,olmy"; "none" for 0; bits above COMPONENT_PYLOX as a hexadecimal
// remainder ("hux,+0x30").
std::wstring ComponentNames(uint32_t mask);

}  // namespace kiv
