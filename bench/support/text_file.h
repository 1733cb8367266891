#pragma once
// Whole files of text that the benchmark writes for its helper processes and
// into the results folder: bytes as they are, no line-ending conversion.
// (harness/client_app_folder.h ReadWholeFile reads them back.)

#include <filesystem>
#include <string>

namespace kiv::bench {

// Replaces the file; false when it cannot be written in full.
bool WriteText(const std::filesystem::path& file, const std::string& text);

}  // namespace kiv::bench
