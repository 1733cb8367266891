// EncodeUseKivFile, apart from the decoder: the library only reads the
// use-Kiv file, and a function in the library's object file is linked into
// the DLL whether it is called or not.

#include "config/use_kiv_file.h"

namespace kiv {

std::vector<uint8_t> EncodeUseKivFile(const std::string& storedPath) {
  return EncodeDataFile([&](ValueStream& writer) { writer.WriteString(storedPath); });
}

}  // namespace kiv
