#pragma once
// The library's decision on the platform executable for a kivclient.dll in
// a given folder, run through the library's own code with its trace on.

#include <string>

#include "location/location_report.h"

namespace kiv {

// libraryFolder ends with a separator. Loads libraryFolder\KivClient.ini as
// the library loads its settings, runs DecideReported for the library in
// that folder and reads what the history reader meets in historyFilePath
// (empty: the machine's), all under the installation mutex so that the
// report and the decision see the same history.
LocationReport DecideForLibraryIn(const std::wstring& libraryFolder, const std::wstring& historyFilePath);

}  // namespace kiv
