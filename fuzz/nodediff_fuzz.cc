// NODEDIFF and the kept lists on any bytes, as the weekly update meets a damaged diff or
// a damaged VESKLIST.NLS. The diff never crashes, refuses with a message that names the
// diff, and what it applies is a list of CR LF lines each taken from the old list or the
// diff, ending in 0x1A, carrying the CRC its first line names (or naming none, and then
// unchecked). The kept lists' reader takes only what the writer gives in those bytes,
// and the writer's bytes read back to the same lists.
//
// Input: a first byte; when it is odd, the rest is a kept-lists file, and its parts
// split at NUL bytes are a selection and names and texts to write; when even, the rest
// is the old list, a NUL, and the diff.
#include <string>
#include <string_view>
#include <unordered_set>

#include "builder/nodediff.h"
#include "builder/nodelist_crc.h"
#include "fuzz/fuzz_check.h"
#include "sitedb/kept_lists.h"

namespace {

constexpr char kDiffName[] = "NODEDIFF.205";

/// The lines as the diff reads them: up to a 0x1A, at LF, a CR before it dropped.
std::unordered_set<std::string_view> LinesOf(std::string_view text) {
  text = text.substr(0, text.find('\x1A'));
  std::unordered_set<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.insert(line);
  }
  return lines;
}

void CheckDiff(std::string_view old_list, std::string_view diff) {
  const builder::DiffOutcome outcome = builder::ApplyNodediff(old_list, diff, kDiffName);
  using Result = builder::DiffOutcome::Result;
  if (outcome.result != Result::kApplied) {
    FUZZ_CHECK(outcome.list.empty());
    FUZZ_CHECK(outcome.error.starts_with(kDiffName));
    for (char c : outcome.error) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return;
  }
  const bool has_text = !diff.substr(0, diff.find('\x1A')).empty();
  FUZZ_CHECK(has_text && builder::FirstLine(diff) == builder::FirstLine(old_list));
  FUZZ_CHECK(outcome.error.empty());

  std::string_view list = outcome.list;
  FUZZ_CHECK(list.size() >= 3 && list.back() == '\x1A');
  list.remove_suffix(1);
  FUZZ_CHECK(list.ends_with("\r\n"));
  const std::size_t first_end = list.find("\r\n");
  const std::string_view first = list.substr(0, first_end);
  const std::optional<long> named = builder::FirstLineCrc(first);
  FUZZ_CHECK(outcome.crc_checked == named.has_value());
  if (named) FUZZ_CHECK(builder::NodelistCrc(list.substr(first_end + 2)) == *named);

  const std::unordered_set<std::string_view> old_lines = LinesOf(old_list);
  const std::unordered_set<std::string_view> diff_lines = LinesOf(diff);
  while (!list.empty()) {
    const std::size_t end = list.find("\r\n");
    const std::string_view line = list.substr(0, end);
    FUZZ_CHECK(old_lines.contains(line) || diff_lines.contains(line));
    FUZZ_CHECK(line.find('\n') == std::string_view::npos && line.find('\x1A') == std::string_view::npos);
    list.remove_prefix(end + 2);
  }
}

void CheckKeptLists(std::string_view bytes) {
  sitedb::KeptLists kept;
  std::string error;
  if (sitedb::DecodeKeptLists(bytes, &kept, &error)) {
    FUZZ_CHECK(sitedb::EncodeKeptLists(kept) == bytes);
    FUZZ_CHECK(sitedb::IsKeptSelection(kept.selection));
    for (const sitedb::KeptList& list : kept.lists) FUZZ_CHECK(sitedb::IsKeptListName(list.name));
  } else {
    FUZZ_CHECK(!error.empty());
  }

  // The same bytes as lists to keep: whatever the writer is given, the reader gives back.
  sitedb::KeptLists made;
  std::size_t at = bytes.find('\0');
  const std::string_view selection = bytes.substr(0, at);
  if (sitedb::IsKeptSelection(selection)) made.selection = std::string(selection);
  while (at != std::string_view::npos) {
    bytes.remove_prefix(at + 1);
    at = bytes.find('\0');
    const std::string_view part = bytes.substr(0, at);
    const std::size_t name_end = part.find('\n');
    const std::string_view name = part.substr(0, name_end);
    if (!sitedb::IsKeptListName(name)) continue;
    made.lists.push_back({std::string(name), std::string(name_end == std::string_view::npos ? "" : part.substr(name_end + 1))});
  }
  sitedb::KeptLists read;
  FUZZ_CHECK(sitedb::DecodeKeptLists(sitedb::EncodeKeptLists(made), &read, &error));
  FUZZ_CHECK(read == made);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const unsigned mode = input.Byte();
  if ((mode & 1) != 0) {
    CheckKeptLists(input.Rest());
    return 0;
  }
  const std::string_view old_list = input.Until('\0');
  CheckDiff(old_list, input.Rest());
  return 0;
}
