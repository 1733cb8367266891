#pragma once
// The fixed file version in the version resource of an executable image,
// read from the file's bytes as they lie on disk: the PE headers, the
// resource directory (type RT_VERSION, name VS_VERSION_INFO) and the root
// value of the version block, a VS_FIXEDFILEINFO.
//
// This is what mapping the file as an image resource and asking the system
// for the block's root value gives, without the mapping: the mapping costs
// about 16 kernel requests under Wine, the reads here three (open, first
// read, close). Of several languages of the resource the first of
// preferredLanguages present is taken, else the first listed, as the
// system's own search does for a neutral request. A resource whose bytes lie
// outside the raw data of the file's sections counts as missing.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kiv {

// Reads size bytes at offset of the file into out; false when the file
// holds fewer.
using FileBytesAt = std::function<bool(uint32_t offset, uint32_t size, uint8_t* out)>;

struct FixedFileVersion {
  uint16_t parts[4] = {0, 0, 0, 0};  // most significant first
};

// False when the bytes are no PE image, hold no version resource, or its
// root value is not a VS_FIXEDFILEINFO (size or signature).
bool FindFixedFileVersion(const FileBytesAt& readAt, const uint16_t* preferredLanguages, size_t languageCount,
                          FixedFileVersion& version);

}  // namespace kiv
