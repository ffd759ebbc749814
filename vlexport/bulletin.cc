// The weekly bulletin's lines, laid out once and written in either form.
#include "vlexport/bulletin.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "common/cp437.h"

namespace exporter {
namespace {

constexpr std::size_t kWidth = 79;

enum class Colour { kHeading, kPlain, kSection, kName, kNode, kGood, kOld, kTail };

/// The SGR sequence of each colour, in Colour order (the table in bulletin.h).
constexpr std::string_view kSgr[] = {
    "\x1b[0;1;33m", "\x1b[0;37m", "\x1b[0;1;36m", "\x1b[0;1;37m",
    "\x1b[0;36m",   "\x1b[0;1;32m", "\x1b[0;31m", "\x1b[0;33m",
};

/// A stretch of one colour; the text is CP437.
struct Run {
  Colour colour;
  std::string text;
};
using Line = std::vector<Run>;

std::size_t WidthOf(const Line& line) {
  std::size_t width = 0;
  for (const Run& run : line) width += run.text.size();
  return width;
}

/// A field's bytes as the bulletin shows them: each as the door shows it to a CP437
/// caller, blanks around it left off.
std::string Shown(std::string_view bytes) {
  std::string text;
  for (char c : bytes) text.push_back(static_cast<char>(common::Cp437DataCell(static_cast<unsigned char>(c))));
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Shown(const sitedb::SiteRecord& site, sitedb::Field field) { return Shown(site.Get(field)); }

/// "Dallas, TX"; the one of the two there is when the other is blank.
std::string Place(const sitedb::SiteRecord& site) {
  const std::string city = Shown(site, sitedb::Field::kCity);
  const std::string state = Shown(site, sitedb::Field::kStateCountry);
  if (city.empty() || state.empty()) return city + state;
  return city + ", " + state;
}

/// A site's line: BBS Name, city and state, Node ID, each in its column. The widths are
/// the fields': 2 + 30 + 1 + 22 + 1 + 12 = 68 columns.
Line SiteLine(const sitedb::SiteRecord& site) {
  return {{Colour::kPlain, "  "},
          {Colour::kName, Padded(Shown(site, sitedb::Field::kBbsName), 30)},
          {Colour::kPlain, " " + Padded(Place(site), 22) + " "},
          {Colour::kNode, Shown(site, sitedb::Field::kNodeId)}};
}

/// `text` after `lead`, cut into lines of at most kWidth columns, the later ones
/// indented as far as `lead`: a host name may be up to 253 characters.
std::vector<Line> Wrapped(const Line& lead, Colour colour, std::string_view text) {
  const std::size_t indent = WidthOf(lead);
  std::vector<Line> lines;
  Line line = lead;
  do {
    const std::string_view piece = text.substr(0, kWidth - indent);
    text.remove_prefix(piece.size());
    line.push_back({colour, std::string(piece)});
    lines.push_back(std::move(line));
    line = {{Colour::kPlain, std::string(indent, ' ')}};
  } while (!text.empty());
  return lines;
}

std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string ListTime(const sitedb::BuildTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return text;
}

std::string FileTime(time_t time) {
  tm local;
  localtime_r(&time, &local);
  char text[32];
  const std::size_t n = strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return std::string(text, n);
}

/// One site's lines, kept together.
using Entry = std::vector<Line>;

Entry NewEntry(const Directory& directory, long number) {
  const std::size_t i = static_cast<std::size_t>(number - 1);
  Entry entry = {SiteLine(directory.sites[i])};
  if (i < directory.telnet.size() && directory.telnet[i]) {
    for (Line& line : Wrapped({{Colour::kPlain, "      telnet "}}, Colour::kGood, directory.telnet[i]->Text())) {
      entry.push_back(std::move(line));
    }
  }
  return entry;
}

std::string ValueText(std::string text) { return text.empty() ? "(blank)" : text; }

std::string AddressText(const std::optional<sitedb::TelnetAddress>& address) {
  return address ? address->Text() : "(none)";
}

Entry ChangedEntry(const Directory& directory, const sitedb::ChangedSite& changed) {
  const sitedb::SiteRecord& site = directory.sites[static_cast<std::size_t>(changed.record_number - 1)];
  Entry entry = {SiteLine(site)};
  for (const FieldName& name : kFieldNames) {
    if (site.Get(name.field) == changed.old_record.Get(name.field)) continue;
    const std::string label = "      " + std::string(name.label) + ": ";
    const std::string old_text = ValueText(Shown(changed.old_record, name.field));
    const std::string new_text = ValueText(Shown(site, name.field));
    Line line = {{Colour::kPlain, label}, {Colour::kOld, old_text}, {Colour::kPlain, " -> "},
                 {Colour::kGood, new_text}};
    if (WidthOf(line) <= kWidth) {
      entry.push_back(std::move(line));
    } else {
      // The widest field, 30, fits after the widest label either way.
      entry.push_back({{Colour::kPlain, label}, {Colour::kOld, old_text}});
      entry.push_back({{Colour::kPlain, std::string(label.size() - 3, ' ') + "-> "}, {Colour::kGood, new_text}});
    }
  }
  if (changed.address_changed) {
    const std::size_t i = static_cast<std::size_t>(changed.record_number - 1);
    const std::string label = "      " + std::string(kTelnetLabel) + ": ";
    const std::string old_text = AddressText(changed.old_address);
    const std::string new_text = AddressText(i < directory.telnet.size() ? directory.telnet[i] : std::nullopt);
    Line line = {{Colour::kPlain, label}, {Colour::kOld, old_text}, {Colour::kPlain, " -> "},
                 {Colour::kGood, new_text}};
    if (WidthOf(line) <= kWidth) {
      entry.push_back(std::move(line));
    } else {
      // A host may be up to 253 characters: each address wrapped on lines of its own.
      for (Line& part : Wrapped({{Colour::kPlain, label}}, Colour::kOld, old_text)) entry.push_back(std::move(part));
      for (Line& part : Wrapped({{Colour::kPlain, std::string(label.size() - 3, ' ') + "-> "}}, Colour::kGood,
                                new_text)) {
        entry.push_back(std::move(part));
      }
    }
  }
  return entry;
}

struct Section {
  std::string heading;
  std::vector<Entry> entries;
};

/// The week's turns in the probe results, the week being the seven days up to the last
/// probe: the sites that stopped answering (their third miss in a row) and those that
/// answered again after they had stopped, each in record order. None without results.
std::vector<Section> ProbeSections(const Directory& directory) {
  std::int64_t last = 0;
  for (const std::optional<sitedb::ProbeResult>& probe : directory.probes) {
    if (probe) last = std::max(last, probe->tried);
  }
  constexpr std::int64_t kWeek = 7 * 24 * 60 * 60;
  std::vector<Entry> stopped, again;
  for (std::size_t i = 0; i < directory.probes.size() && i < directory.sites.size(); ++i) {
    const std::optional<sitedb::ProbeResult>& probe = directory.probes[i];
    if (!probe || !probe->turned || *probe->turned <= last - kWeek) continue;
    (probe->answering() ? again : stopped).push_back({SiteLine(directory.sites[i])});
  }
  std::vector<Section> sections;
  if (!stopped.empty()) sections.push_back({"Stopped answering: " + std::to_string(stopped.size()), stopped});
  if (!again.empty()) sections.push_back({"Answering again: " + std::to_string(again.size()), again});
  return sections;
}

/// The lines of the whole bulletin.
std::vector<Line> Lines(const Directory& directory, int limit) {
  const std::string sites = Count(directory.sites.size(), "site", "sites");
  if (!directory.changes) {
    return {{{Colour::kHeading, "The Vesk List: " + sites + ", built " + FileTime(directory.built)}},
            {{Colour::kPlain, "This build kept no list of its changes; the door lists every site."}}};
  }
  const sitedb::ChangeList& list = *directory.changes;
  if (!list.earlier_database) {
    return {{{Colour::kHeading, "The Vesk List: the first build, " + ListTime(list.built)}},
            {{Colour::kPlain, sites + ", every one of them new: the door lists them all."}}};
  }
  std::vector<Line> lines = {
      {{Colour::kHeading, "The Vesk List: the update of " + ListTime(list.built)}},
      {{Colour::kPlain, sites + ": " + std::to_string(list.added.size()) + " new, " +
                            std::to_string(list.changed.size()) + " changed, " +
                            std::to_string(list.removed.size()) + " removed."}},
  };
  Section sections[3] = {{"New sites: " + std::to_string(list.added.size()), {}},
                         {"Changed: " + std::to_string(list.changed.size()), {}},
                         {"Removed: " + std::to_string(list.removed.size()), {}}};
  for (long number : list.added) sections[0].entries.push_back(NewEntry(directory, number));
  for (const sitedb::ChangedSite& changed : list.changed) sections[1].entries.push_back(ChangedEntry(directory, changed));
  for (const sitedb::SiteRecord& site : list.removed) sections[2].entries.push_back({SiteLine(site)});

  std::vector<const Section*> parts;
  for (const Section& section : sections) parts.push_back(&section);
  const std::vector<Section> probes = ProbeSections(directory);
  for (const Section& section : probes) parts.push_back(&section);
  std::size_t total = 0;
  for (const Section& section : sections) total += section.entries.size();
  if (total == 0) {
    lines.push_back({});
    lines.push_back({{Colour::kPlain, "No site was added, changed or removed."}});
    if (probes.empty()) return lines;
  }
  for (const Section& section : probes) total += section.entries.size();
  // Everything, when it all fits; else as many whole entries as leave room for the tail.
  std::size_t all = lines.size();
  for (const Section* part : parts) {
    const Section& section = *part;
    if (section.entries.empty()) continue;
    all += 2;
    for (const Entry& entry : section.entries) all += entry.size();
  }
  const std::size_t room = all <= static_cast<std::size_t>(limit) ? all : static_cast<std::size_t>(limit) - 2;
  std::size_t shown = 0;
  bool full = false;
  for (const Section* part : parts) {
    const Section& section = *part;
    for (std::size_t k = 0; k < section.entries.size() && !full; ++k) {
      const Entry& entry = section.entries[k];
      const std::size_t heading = k == 0 ? 2 : 0;
      if (lines.size() + heading + entry.size() > room) {
        full = true;
        break;
      }
      if (heading > 0) {
        lines.push_back({});
        lines.push_back({{Colour::kSection, section.heading}});
      }
      lines.insert(lines.end(), entry.begin(), entry.end());
      ++shown;
    }
  }
  if (shown < total) {
    lines.push_back({});
    lines.push_back({{Colour::kTail, "...and " + Count(total - shown, "more change", "more changes") +
                                         ": What's New in The Vesk List Door has them all."}});
  }
  return lines;
}

}  // namespace

std::string Bulletin(const Directory& directory, BulletinForm form, int lines) {
  std::string out;
  const bool ansi = form == BulletinForm::kAnsi;
  std::optional<Colour> current;
  for (Line& line : Lines(directory, lines < kLeastBulletinLines ? kLeastBulletinLines : lines)) {
    // The padding at a line's end is no part of it.
    while (!line.empty()) {
      std::string& text = line.back().text;
      text.erase(text.find_last_not_of(' ') + 1);
      if (!text.empty()) break;
      line.pop_back();
    }
    for (const Run& run : line) {
      // A blank shows no colour: it takes whatever stands, and saves a sequence.
      const bool blank = run.text.find_first_not_of(' ') == std::string::npos;
      if (ansi && !blank && current != run.colour) {
        out.append(kSgr[static_cast<std::size_t>(run.colour)]);
        current = run.colour;
      }
      out.append(run.text);
    }
    out.append("\r\n");
  }
  if (ansi && current) out.insert(out.size() - 2, "\x1b[0m");
  return out;
}

}  // namespace exporter
