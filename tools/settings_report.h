#pragma once
// What the library reads from its settings file (format in
// config/ini_document.h): every section and key in order, and the local
// platform switch with the value the library takes from it.

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace kiv {

// bytes: the whole file. Also names the usual mistakes that make the
// library miss the switch: a key or section that differs from the expected
// name only in letter case or in spaces around it, and 8-bit text.
void ReportSettingsFile(const uint8_t* bytes, size_t count, std::wostream& out);

}  // namespace kiv
