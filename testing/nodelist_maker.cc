// The made lists: a few zones of regions of nets, each net its host, hubs and nodes.
#include "testing/nodelist_maker.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "builder/nodelist_crc.h"

namespace test_support {
namespace {

// A small linear congruential generator: the same numbers with every compiler.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  // Gives a number from 0 to n - 1, so n must not be 0. Seed 0 steps the state to 12345; shifted
  // right by eight bits that is 48, and Below(5) gives 3.
  std::uint32_t Below(std::uint32_t n) {
    state_ = state_ * 1103515245u + 12345u;
    // The low bits of such a generator repeat in short cycles, so the lowest eight are dropped.
    // With 24 bits left, an n above 16777216 would never reach its upper values.
    return ((state_ >> 8) & 0xFFFFFF) % n;
  }
  template <std::size_t N>
  const char* Pick(const char* const (&words)[N]) {
    return words[Below(N)];
  }

 private:
  std::uint32_t state_;
};

// Names, towns and speeds in these tables hold no comma, since Entry parts its fields with commas
// and one inside a word would shift the fields after it. The flag lists may hold them, as they end
// the line.
const char* const kBoardWords[] = {"Midnight", "Copper", "Silver", "Lost",  "Iron",    "Crystal", "Velvet",
                                   "Hidden",   "Rusty",  "Neon",   "Amber", "Static",  "Dragon's", "Byte",
                                   "The",      "Black",  "North",  "Quiet", "Phoenix", "Baud"};
const char* const kBoardKinds[] = {"BBS",   "Modem", "Lantern", "Harbor",  "Cellar",  "Outpost", "Attic",
                                   "Point", "Tower", "Garden",  "Archive", "Signal",  "Online",  "Lair"};
// CP437 here and there, as lists of the 1990s have it: 0x81 u-umlaut, 0x94 o-umlaut,
// 0x84 a-umlaut, 0x82 e-acute, 0xA4 n-tilde.
const char* const kTowns[] = {"Ramsgate_UK",         "Pewaukee_WI",  "Zoetermeer_Netherlands", "Beijing",
                              "Zheng_Zhou",          "S/C_Tenerife_Spain", "Creswell_Derbyshire_UK",
                              "M\x81nchen",          "K\x94ln_Germany", "Malm\x94_Sweden", "Sweden",
                              "Copperwell_AZ",       "Dunmesa_NM",   "Bellwater_ON",   "Auckland_NZ",
                              "Montr\x82" "al_QC",   "Espa\xA4" "a",  "Gullport_FL",    "Lakeshire_USA"};
const char* const kFirstNames[] = {"Ada", "Bram", "Cleo", "Dex",  "Edda", "Finn",   "Gus",  "Hale",
                                   "Ione", "Jory", "Kit",  "Lark", "Nell", "Orrin", "J\x81rgen", "Wu"};
const char* const kLastNames[] = {"Ashgrove", "Brackwater", "Coldridge", "Dunmore",   "Emberly", "Gorsewick",
                                  "Hartsell", "Ironwood",   "Kettleby",  "Larkspur",  "van_der_Berg",
                                  "M\x81ller", "H.y",       "Oakenshaw", "Underhill"};
const char* const kSpeeds[] = {"300", "2400", "9600", "14400", "33600", "M", "TCP"};
const char* const kModemFlags[] = {"CM,XA,V34", "XA,V32B", "CM,XX,V34,V42B", "MO,XA", "CM,V32B,V42B,VFC", "CM,XA"};

// Two draws in five give "-Unpublished-", one gives "Unpublished" and two a number. The longest
// number, such as 99-909-999-9999, has 15 characters and fits the buffer.
std::string Phone(Random& random) {
  switch (random.Below(5)) {
    case 0:
    case 1:
      return "-Unpublished-";
    case 2:
      return "Unpublished";
    default: {
      char phone[32];
      std::snprintf(phone, sizeof phone, "%u-%u-%03u-%04u", 1 + random.Below(99), 10 + random.Below(900),
                    random.Below(1000), random.Below(10000));
      return phone;
    }
  }
}

// The id goes into the host name, so entries with different ids never share a host. Two of the six
// cases add no host at all and leave the entry with its modem flags.
std::string Flags(Random& random, unsigned id) {
  std::string flags = random.Pick(kModemFlags);
  char host[48];
  std::snprintf(host, sizeof host, "bbs%u.%s.example.net", id, random.Below(2) == 0 ? "fido" : "ftn");
  switch (random.Below(6)) {
    case 0:
      flags += std::string(",INA:") + host + ",ITN,IBN";
      break;
    case 1:
      flags += std::string(",ITN:") + host + ":" + std::to_string(2300 + random.Below(100));
      break;
    case 2:
      flags += std::string(",INA:") + host + ",IBN,ITN:" + std::to_string(23 + random.Below(3000));
      break;
    case 3:
      flags += ",IBN:" + std::string(host);
      break;
    default:
      break;
  }
  if (random.Below(3) == 0) flags += ",U,PING";
  return flags;
}

/// One entry line without its line end.
std::string Entry(Random& random, std::string_view keyword, unsigned number, unsigned id) {
  // An empty keyword leaves the comma in front: plain node 5 begins ",5,". MakeNodediff knows
  // plain nodes by that leading comma.
  std::string line(keyword);
  line += "," + std::to_string(number) + ",";
  line += std::string(random.Pick(kBoardWords)) + "_" + random.Pick(kBoardWords) + "_" + random.Pick(kBoardKinds);
  line += ",";
  line += random.Pick(kTowns);
  line += ",";
  line += std::string(random.Pick(kFirstNames)) + "_" + random.Pick(kLastNames);
  // A Pvt entry takes the fixed text and spends no draw on a phone, so the keyword also decides
  // which numbers the later fields get.
  line += keyword == "Pvt" ? ",-Unpublished-," : "," + Phone(random) + ",";
  line += random.Pick(kSpeeds);
  line += ",";
  line += Flags(random, id);
  return line;
}

/// The lines between CR LF, first line and all, without the final 0x1A.
std::vector<std::string_view> CrLfLines(std::string_view text) {
  if (!text.empty() && text.back() == '\x1A') text.remove_suffix(1);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // The lines are views into `text`, whose owner must outlive them. A CR LF at the very end
    // opens no further empty line, and a last line without one is still kept.
    const std::size_t end = text.find("\r\n");
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
  }
  return lines;
}

std::string WithFirstLine(int day, const std::string& body) {
  // The body must already end in CR LF. The CRC is taken before the 0x1A is added, so that byte is
  // not counted in it.
  return NodelistFirstLine(day, body) + "\r\n" + body + "\x1A";
}

}  // namespace

std::string NodelistFirstLine(int day, std::string_view body) {
  char crc[8];
  // Padded with zeros to five digits: a CRC of 7825 is written 07825.
  std::snprintf(crc, sizeof crc, "%05u", static_cast<unsigned>(builder::NodelistCrc(body)));
  return ";A Testnet Nodelist for Friday -- Day number " + std::to_string(day) + " : " + crc;
}

std::string MakeNodelist(std::uint32_t seed, int entries, int day) {
  Random random(seed);
  std::string body;
  body.reserve(static_cast<std::size_t>(entries) * 112 + 256);
  const auto line = [&body](std::string_view text) {
    body += text;
    body += "\r\n";
  };
  line(";");
  line(";S A list made for tests, of no real network.");
  line(";");
  // Counts entry lines only, not comments. Each loop below tests it, so the list stops at exactly
  // `entries`, even in the middle of a net; 0 entries leave just the three comments above.
  int made = 0;
  unsigned id = 0;
  for (unsigned zone = 1; made < entries; ++zone) {
    line(Entry(random, "Zone", zone, ++id));
    ++made;
    // Numbers nest so that none is used twice at its level: zone 1 has regions 10 to 18, and
    // region 10 has nets 1000 to 1039.
    for (unsigned region = 10 * zone; made < entries && region < 10 * zone + 9; ++region) {
      line(";");
      line(Entry(random, "Region", region, ++id));
      ++made;
      for (unsigned net = 100 * region; made < entries && net < 100 * region + 40; ++net) {
        line(Entry(random, "Host", net, ++id));
        ++made;
        // From 20 to 139 nodes; those numbered 1, 51 and 101 become hubs.
        const unsigned nodes = 20 + random.Below(120);
        for (unsigned node = 1; made < entries && node <= nodes; ++node) {
          static const char* const kKinds[] = {"", "", "", "", "", "", "", "", "Pvt", "Hold", "Down"};
          const char* keyword = node % 50 == 1 ? "Hub" : random.Pick(kKinds);
          line(Entry(random, keyword, node, ++id));
          ++made;
        }
      }
    }
  }
  return WithFirstLine(day, body);
}

// Walks the old lines once, adding each step both to the new body and to the commands, so the two
// describe the same changes. The new list is built directly, not by applying the diff, and can
// therefore serve to judge a program that does.
MadeNodediff MakeNodediff(std::string_view old_list, std::uint32_t seed, int changes, int day) {
  Random random(seed);
  const std::vector<std::string_view> old_lines = CrLfLines(old_list);
  const std::size_t count = old_lines.size();  // the first line and the body
  // Where the changes fall: the body's first line, its last, and between.
  std::vector<std::size_t> at = {1, count > 1 ? count - 1 : 1};
  // Starts at 2 because the first and last body lines are already in the list. Index 0, the first
  // line, is never drawn, as it is replaced separately at the end.
  for (int n = 2; n < changes && count > 2; ++n) at.push_back(1 + random.Below(static_cast<std::uint32_t>(count - 1)));
  std::sort(at.begin(), at.end());
  // The walk only moves forward, so the places must be sorted. Places drawn twice count once,
  // which can leave fewer changes than asked for.
  at.erase(std::unique(at.begin(), at.end()), at.end());
  std::size_t first_zone = 1;
  while (first_zone < count && !old_lines[first_zone].starts_with("Zone,")) ++first_zone;

  std::string body;
  std::string commands;
  body.reserve(old_list.size() + 4096);
  const auto command = [&commands](char letter, std::size_t n) {
    // A count of 0 writes no command, so callers need not test for empty runs.
    if (n > 0) commands += letter + std::to_string(n) + "\r\n";
  };
  // Far above the ids of a list of ordinary size, to keep new host names apart from old ones. The
  // first new node gets id 900001 and number 1001, while made nets end at 139.
  unsigned id = 900000;
  std::size_t next = 1;  // the old line the walk stands at
  for (std::size_t change : at) {
    if (change < next || change >= count) continue;
    for (std::size_t i = next; i < change; ++i) body += std::string(old_lines[i]) + "\r\n";
    command('C', change - next);
    next = change;
    std::size_t deleted = 0;
    std::vector<std::string> added;
    const std::string_view line = old_lines[next];
    const bool entry = !line.empty() && line[0] != ';';
    // New nodes take numbers no made net has, so that none is listed twice.
    const auto new_node = [&id, &random] {
      ++id;
      return Entry(random, "", 1000 + (id - 900000), id);
    };
    // Coordinators stay (a net whose host left would fall into the net above it).
    const auto is_node = [](std::string_view text) {
      return text.starts_with(",") || text.starts_with("Pvt,") || text.starts_with("Hold,") ||
             text.starts_with("Down,");
    };
    // Comments and lines above the first zone are only rewritten, and the last entry has a case of
    // its own; only the other entries draw a kind.
    unsigned kind = !entry || change < first_zone ? 4 : change + 1 == count ? 3 : random.Below(3);
    // A zone, region, host or hub drawn for deletion is replaced instead.
    if (kind == 0 && !is_node(line)) kind = 2;
    switch (kind) {
      case 0:  // a few nodes leave
        // Takes one to three nodes in a row, but stops at the first line that is no plain, Pvt,
        // Hold or Down node, or at the list's end.
        for (unsigned n = 1 + random.Below(3); n > 0 && next + deleted < count && is_node(old_lines[next + deleted]);
             --n) {
          ++deleted;
        }
        break;
      case 1:  // new entries come in after this one
        body += std::string(line) + "\r\n";
        command('C', 1);
        // The kept line is behind the walk now, so the additions land after it and the closing
        // copy does not repeat it.
        ++next;
        for (unsigned n = 1 + random.Below(3); n > 0; --n) added.push_back(new_node());
        break;
      case 2: {  // an entry's board, place, sysop, phone or flags change; its keyword and number stay
        deleted = 1;
        const std::string other = Entry(random, "", 0, ++id);
        // Joins the old line up to its second comma to the new one from its second comma on:
        // ",17,Old..." and ",0,New..." give ",17,New...".
        added.push_back(std::string(line.substr(0, line.find(',', line.find(',') + 1))) +
                        other.substr(other.find(',', 1)));
        break;
      }
      case 3:  // the last entry leaves and two come after it
        deleted = 1;
        added.push_back(new_node());
        added.push_back(new_node());
        break;
      default:  // a comment, or a line above the first zone, rewritten
        deleted = 1;
        added.push_back(";S Changed for day " + std::to_string(day) + ": " + std::to_string(++id));
        break;
    }
    // D must come before A: the deletion refers to the old lines at the walk's place, and the
    // added text then stands where they were.
    command('D', deleted);
    next += deleted;
    command('A', added.size());
    for (const std::string& line : added) {
      body += line + "\r\n";
      commands += line + "\r\n";
    }
  }
  for (std::size_t i = next; i < count; ++i) body += std::string(old_lines[i]) + "\r\n";
  // Copies what follows the last change; without this command the patched list would end there.
  command('C', count - next);

  MadeNodediff made;
  // Must come before the diff is put together, which needs the new first line and so the CRC of
  // the finished body.
  made.new_list = WithFirstLine(day, body);
  const std::string new_first(CrLfLines(made.new_list)[0]);
  made.diff = std::string(old_lines.empty() ? std::string_view() : old_lines[0]) + "\r\nD1\r\nA1\r\n" + new_first +
              "\r\n" + commands;
  return made;
}

}  // namespace test_support
