/*
 * Writes the platform path in quotes and then a line for each of six object roles: a label and the
 * name MakeObjectName derives from role and path.
 */
#include "location/object_names_report.h"

#include "base/text_pieces.h"
#include "format/object_names.h"

namespace kiv {

void AppendObjectNames(const std::wstring& platformPath, std::wstring& text) {
  AppendAscii(text, "platform path: ");
  AppendQuoted(text, platformPath);
  AppendAscii(text, "\nobject names:\n");
  // Each label padded to 16 characters after an indent of two.
  const struct {
    ObjectRole role;
    const char* label;
  } roles[] = {{ObjectRole::kPlatformMutex, "  platform mutex  "}, {ObjectRole::kReadyEvent, "  ready event     "},
               {ObjectRole::kCallLock, "  call lock       "},      {ObjectRole::kCallArea, "  call area       "},
               {ObjectRole::kRequestEvent, "  request event   "},  {ObjectRole::kResponseEvent, "  response event  "}};
  // Lines follow the table's order; a further role needs a row whose label has the same width, or
  // the names no longer align.
  for (const auto& role : roles) {
    AppendAscii(text, role.label);
    text += MakeObjectName(role.role, platformPath);
    text += L'\n';
  }
}

}  // namespace kiv
