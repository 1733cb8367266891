/*
 * Replaces a file's contents through a binary stream, so a newline stays one byte.
 */
#include "bench/support/text_file.h"

#include <fstream>

namespace kiv::bench {

bool WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace kiv::bench
