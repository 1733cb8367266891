#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/normalize_path.h"
#include "packages/package_selection.h"

namespace kiv {
namespace {

struct Entry {
  std::wstring key;
  std::wstring version;
  uint32_t mask;
  std::vector<std::wstring> sources = {};
};

KivInfoMap MakeMap(const std::vector<Entry>& entries) {
  KivInfoMap kivMap;
  for (const auto& e : entries) {
    KivInfo info;
    info.desVersion = e.version;
    info.ownedModuleFlag = e.mask;
    info.srcPaths.insert(e.sources.begin(), e.sources.end());
    kivMap[e.key] = info;
  }
  return kivMap;
}

std::wstring ChosenKey(const KivInfoMap& kivMap, KivInfoMap::const_iterator it) {
  return it == kivMap.end() ? L"<none>" : it->first;
}

struct ChoiceCase {
  const char* name;
  std::vector<Entry> entries;
  uint32_t moduleMask;
  std::wstring reference;
  std::wstring expected;  // a key, or <none>
};

TEST(ChooseInstalledPackage, PicksTheNewestQualifyingRecord) {
  const ChoiceCase cases[] = {
      {"newest qualifying wins",
       {{L"a", L"2.0", 0x3}, {L"b", L"2.5", 0x3}, {L"c", L"2.1", 0x3}}, 0x3, L"1.0", L"b"},
      {"a missing component disqualifies however new",
       {{L"a", L"2.0", 0x3}, {L"b", L"9.0", 0x1}}, 0x3, L"1.0", L"a"},
      {"more components than needed pass",
       {{L"a", L"2.0", 0x3}, {L"b", L"3.0", 0xF}}, 0x3, L"1.0", L"b"},
      {"no component covers the mask",
       {{L"a", L"2.0", 0x5}, {L"b", L"3.0", 0x3}}, 0x7, L"1.0", L"<none>"},
      {"mask 0 passes every record",
       {{L"a", L"2.0", 0x0}, {L"b", L"3.0", 0x0}, {L"c", L"2.5", 0x4}}, 0x0, L"1.0", L"b"},
      {"equal highest versions keep the first key",
       {{L"pkg-b", L"3.0", 0x1}, {L"pkg-a", L"3.0.0.0", 0x1}, {L"pkg-c", L"3", 0x1}}, 0x1, L"1.0", L"pkg-a"},
      {"first key is by UTF-16 code unit, upper case first",
       {{L"b", L"3.0", 0x0}, {L"B", L"3.0", 0x0}}, 0x0, L"1.0", L"B"},
      {"all older than the reference",
       {{L"a", L"1.9", 0x0}, {L"b", L"1.99.9", 0x0}}, 0x0, L"2.0", L"<none>"},
      {"exactly the reference version qualifies",
       {{L"a", L"1.2", 0x0}, {L"b", L"1.1.9", 0x0}}, 0x0, L"1.2.0.0", L"a"},
      {"an uncomparable version is skipped, the others considered",
       {{L"a", L"9.x", 0x0}, {L"b", L"", 0x0}, {L"c", L"2.0", 0x0}, {L"d", L"1.5", 0x0}}, 0x0, L"1.0", L"c"},
      {"an uncomparable first record does not block a later best",
       {{L"a", L"99999", 0x0}, {L"b", L"1.0", 0x0}}, 0x0, L"1.0", L"b"},
      {"an uncomparable reference admits nothing",
       {{L"a", L"2.0", 0x0}}, 0x0, L"", L"<none>"},
      {"an empty map", {}, 0x0, L"1.0", L"<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KivInfoMap kivMap = MakeMap(c.entries);
    EXPECT_EQ(ChosenKey(kivMap, ChooseInstalledPackage(kivMap, c.moduleMask, c.reference)), c.expected);
  }
}

TEST(ChooseInstalledPackage, TraceTellsWhyEachRecordWasTakenOrNot) {
  const KivInfoMap kivMap = MakeMap({{L"a", L"3.0", 0x1}, {L"b", L"bad", 0x3}, {L"c", L"1.0", 0x3}, {L"d", L"2.0", 0x7}});
  SelectionTrace trace;
  trace.chosenKey = L"stale";
  trace.records.resize(5);
  const auto it = ChooseInstalledPackage(kivMap, 0x3, L"1.5", &trace);
  EXPECT_EQ(ChosenKey(kivMap, it), L"d");
  EXPECT_EQ(trace.chosenKey, L"d");
  EXPECT_EQ(trace.moduleMask, 0x3u);
  EXPECT_EQ(trace.referenceVersion, L"1.5");

  struct Expected {
    const wchar_t* key;
    bool componentsCovered, versionComparable, notOlder, qualifies;
  };
  const Expected expected[] = {
      {L"a", false, true, true, false},
      {L"b", true, false, false, false},
      {L"c", true, true, false, false},
      {L"d", true, true, true, true},
  };
  ASSERT_EQ(trace.records.size(), 4u);
  for (size_t i = 0; i < trace.records.size(); ++i) {
    const auto& r = trace.records[i];
    SCOPED_TRACE(testing::Message() << "record " << i);
    EXPECT_EQ(r.key, expected[i].key);
    EXPECT_EQ(r.version, kivMap.at(r.key).desVersion);
    EXPECT_EQ(r.ownedModuleFlag, kivMap.at(r.key).ownedModuleFlag);
    EXPECT_EQ(r.componentsCovered, expected[i].componentsCovered);
    EXPECT_EQ(r.versionComparable, expected[i].versionComparable);
    EXPECT_EQ(r.notOlderThanReference, expected[i].notOlder);
    EXPECT_EQ(r.qualifies, expected[i].qualifies);
  }
}

const std::wstring kBesideExe = L"C:/Apps/Host/KivPlatform.exe";

TEST(FindVersionBySource, MatchesTheNormalisedPathInTheFirstRecordListingIt) {
  const std::wstring stored = NormalizePath(kBesideExe);
  const KivInfoMap kivMap = MakeMap({
      {L"a", L"1.0", 0, {L"c:\\other\\kivplatform.exe"}},
      {L"b", L"2.0", 0, {L"c:\\x\\kivplatform.exe", stored}},
      {L"c", L"3.0", 0, {stored}},
  });
  std::wstring version = L"untouched";
  ASSERT_TRUE(FindVersionBySource(kivMap, kBesideExe, version));
  EXPECT_EQ(version, L"2.0");
}

TEST(FindVersionBySource, LeavesVersionWhenNoRecordListsThePath) {
  const KivInfoMap kivMap = MakeMap({
      {L"a", L"1.0", 0, {L"c:\\apps\\host\\kivplatform.exe.old"}},
      {L"c:\\apps\\host\\kivplatform.exe", L"2.0", 0, {}},  // a destination is no source
  });
  std::wstring version = L"untouched";
  EXPECT_FALSE(FindVersionBySource(kivMap, kBesideExe, version));
  EXPECT_FALSE(FindVersionBySource(KivInfoMap(), kBesideExe, version));
  EXPECT_EQ(version, L"untouched");
}

// The reference found among the sources admits packages of that version or
// newer, and only those.
TEST(FindVersionBySource, ReferenceFromSourcesAdmitsThatVersionOrNewer) {
  const std::wstring stored = NormalizePath(kBesideExe);
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::wstring expected;
  };
  // The record listing the source lacks the component, so only the others
  // can be chosen; module mask 0x1.
  const Case cases[] = {
      {"an equal version qualifies",
       {{L"a", L"1.5", 0x1}, {L"b", L"2.0", 0x0, {stored}}, {L"c", L"2.0", 0x1}}, L"c"},
      {"a newer version qualifies",
       {{L"a", L"1.5", 0x1}, {L"b", L"2.0", 0x0, {stored}}, {L"c", L"2.1", 0x1}}, L"c"},
      {"an older version does not",
       {{L"a", L"1.9.9", 0x1}, {L"b", L"2.0", 0x0, {stored}}}, L"<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KivInfoMap kivMap = MakeMap(c.entries);
    std::wstring reference;
    ASSERT_TRUE(FindVersionBySource(kivMap, kBesideExe, reference));
    EXPECT_EQ(ChosenKey(kivMap, ChooseInstalledPackage(kivMap, 0x1, reference)), c.expected);
  }
}

}  // namespace
}  // namespace kiv
