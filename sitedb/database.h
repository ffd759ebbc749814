// The database as a whole: its sixteen files and the eight indexes, each with the field
// it orders by. The builder and the door add only what is theirs (the sorting orders;
// the menu letters and search rules).
//
//   index    field              keys folded  letter table  entry width
//   LOCATE   State/Country      no           LOCATE.ALF    4
//   CITY     City               a to z       CITY.ALF      4
//   HUB      Hub ID             no           HUB.ALF       4
//   NODE     Node ID            no           NODE.ALF      4
//   SITE     Site Number        no           none          10 (key and record number)
//   BBSNAME  BBS Name           a to z       BBSNAME.ALF   4
//   PHONE    Phone Number       no           PHONE.ALF     4
//   SYSNAME  SysOp Last Name    a to z       SYSNAME.ALF   4
//
// Files, all in one directory: VESKLIST.DAT (the site records), NAME.RDX for each index
// and NAME.ALF for each letter table.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "sitedb/index_file.h"
#include "sitedb/site_record.h"

namespace sitedb {

inline constexpr std::string_view kSiteFileName = "VESKLIST.DAT";
inline constexpr std::string_view kIndexSuffix = ".RDX";
inline constexpr std::string_view kLetterTableSuffix = ".ALF";

/// The eight indexes, in the order of the door's options A to H.
enum class IndexId { kLocate, kCity, kHub, kNode, kSite, kBbsName, kPhone, kSysName };
inline constexpr int kIndexCount = 8;

struct IndexSchema {
  IndexId id;
  std::string_view name;  // "CITY": the files CITY.RDX and CITY.ALF
  Field field;            // the field whose text is the key
  bool folded;            // keys upper-cased (a to z) before ordering
  bool has_letter_table;  // all but SITE
  IndexLayout layout;     // the entry form, EntrySize(layout) bytes each
};

inline constexpr std::array<IndexSchema, kIndexCount> kIndexes = {{
    {IndexId::kLocate, "LOCATE", Field::kStateCountry, false, true, IndexLayout::kRecordNumbers},
    {IndexId::kCity, "CITY", Field::kCity, true, true, IndexLayout::kRecordNumbers},
    {IndexId::kHub, "HUB", Field::kHubId, false, true, IndexLayout::kRecordNumbers},
    {IndexId::kNode, "NODE", Field::kNodeId, false, true, IndexLayout::kRecordNumbers},
    {IndexId::kSite, "SITE", Field::kSiteNumber, false, false, IndexLayout::kSiteKeys},
    {IndexId::kBbsName, "BBSNAME", Field::kBbsName, true, true, IndexLayout::kRecordNumbers},
    {IndexId::kPhone, "PHONE", Field::kPhoneNumber, false, true, IndexLayout::kRecordNumbers},
    {IndexId::kSysName, "SYSNAME", Field::kSysopLastName, true, true, IndexLayout::kRecordNumbers},
}};

constexpr const IndexSchema& SchemaOf(IndexId id) { return kIndexes[static_cast<std::size_t>(id)]; }

/// "CITY.RDX".
std::string IndexFileName(IndexId id);
/// "CITY.ALF"; only for an index that has a letter table.
std::string LetterTableName(IndexId id);

/// The sixteen file names: VESKLIST.DAT, the eight .RDX files, then the seven .ALF
/// files, each group in index order.
const std::vector<std::string>& DatabaseFileNames();

}  // namespace sitedb
