// The probe results' rules, writer and strict reader.
#include "sitedb/probe_results.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "sitedb/posix_read.h"
#include "sitedb/site_record.h"
#include "sitedb/text_lines.h"

namespace sitedb {
namespace {

// 9999-12-31 23:59:59 UTC: every time the file holds is a date a screen can show.
constexpr std::uint64_t kLatestTime = 253402300799ull;
// No file is longer: the signature, the header, and the longest line for every site.
constexpr std::size_t kLargestFile = 64 + kMaxRecords * (kMaxNodeIdText + 6 + 253 + 13 + 3 * 13 + 6 + 80 + 2);

// Telnet command bytes. IAC opens a command, SB and SE enclose a subnegotiation, and kWill to
// kDont bound the run 251 to 254 (WILL, WONT, DO, DONT), each of which is followed by one option
// byte.
constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;
constexpr unsigned char kEsc = 27;
constexpr unsigned char kBel = 7;

bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

bool IsBannerText(std::string_view text) {
  // The test for empty comes first because front() and back() need at least one character.
  if (text.empty() || text.size() > kMaxBanner || text.front() == ' ' || text.back() == ' ') return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// The order of the file, shared by Sort, Find and the decoder's check. Host comes before port here
// although a line holds the port first. The node ID is a view into `r`, so the tuple must not
// outlive it.
auto KeyOf(const ProbeResult& r) { return std::make_tuple(std::string_view(r.node_id), std::string_view(r.address.host()), r.address.port()); }

/// Splits off the text up to the next blank; false when there is none.
bool NextField(std::string_view* line, std::string_view* field) {
  const std::size_t blank = line->find(' ');
  if (blank == std::string_view::npos) return false;
  *field = line->substr(0, blank);
  line->remove_prefix(blank + 1);
  return true;
}

bool ReadTime(std::string_view text, std::int64_t* value) {
  std::uint64_t n = 0;
  // The upper bound also keeps the cast to a signed number lossless.
  if (!ReadPlainNumber(text, kLatestTime, &n)) return false;
  *value = static_cast<std::int64_t>(n);
  return true;
}

/// One site's line; false when it is out of the file's form.
bool ReadSite(std::string_view line, std::optional<ProbeResult>* site) {
  std::string_view node_id, port_text, host, word, tried_text, answered_text, misses_text, turned_text;
  // Two blanks in a row give an empty field, which the checks below turn away. The banner may hold
  // blanks itself, so it has to be what is left at the end.
  if (!NextField(&line, &node_id) || !NextField(&line, &port_text) || !NextField(&line, &host) ||
      !NextField(&line, &word) || !NextField(&line, &tried_text) || !NextField(&line, &answered_text) ||
      !NextField(&line, &misses_text)) {
    return false;
  }
  // The turn ends the line, or a blank and the banner follow it.
  std::string_view banner;
  if (!NextField(&line, &turned_text)) {
    // NextField leaves the line as it was when it finds no blank, so the whole rest is the turn.
    turned_text = line;
  } else {
    banner = line;
    // A line that ends in a blank after the turn comes here with an empty banner and is refused.
    if (!IsBannerText(banner)) return false;
  }
  // ProbeNodeId gives none for an empty, overlong or unprintable ID, and none never equals the
  // field.
  if (ProbeNodeId(node_id) != node_id) return false;
  std::uint64_t port = 0;
  if (!ReadPlainNumber(port_text, 65535, &port)) return false;
  std::optional<TelnetAddress> address = TelnetAddress::Make(host, static_cast<long>(port));
  if (!address) return false;
  const auto named = std::find_if(kProbeOutcomes.begin(), kProbeOutcomes.end(),
                                  [&](const ProbeOutcomeName& n) { return n.word == word; });
  if (named == kProbeOutcomes.end()) return false;
  std::int64_t tried = 0;
  if (!ReadTime(tried_text, &tried)) return false;
  std::optional<std::int64_t> answered, turned;
  // A "-" leaves its optional empty; anything else must be a plain time.
  for (auto [text, value] : {std::pair{answered_text, &answered}, std::pair{turned_text, &turned}}) {
    if (text == "-") continue;
    std::int64_t when = 0;
    if (!ReadTime(text, &when)) return false;
    *value = when;
  }
  std::uint64_t misses = 0;
  if (!ReadPlainNumber(misses_text, static_cast<std::uint64_t>(kMaxMisses), &misses)) return false;
  if (named->outcome == ProbeOutcome::kAnswered) {
    // An empty `answered` also differs from `tried`, so "-" is refused for an answered probe.
    if (answered != tried || misses != 0) return false;
  } else {
    // A miss at 100 may carry an answer at 99 but not one at 100.
    if (misses == 0 || (answered && *answered >= tried)) return false;
  }
  // A banner comes only with an answer, and stays with the site after.
  if (!banner.empty() && !answered) return false;
  if (turned && *turned > tried) return false;
  const bool stopped = misses >= static_cast<std::uint64_t>(kStoppedAnsweringMisses);
  // For an unanswered probe the turn is there exactly when the misses are 3 or more. After an
  // answer both forms are allowed, since the site may or may not have come back from a stop.
  if (named->outcome != ProbeOutcome::kAnswered && stopped != turned.has_value()) return false;
  *site = ProbeResult{std::string(node_id), *std::move(address), named->outcome, tried, answered,
                      static_cast<long>(misses), turned, std::string(banner)};
  return true;
}

}  // namespace

std::string_view ProbeOutcomeText(ProbeOutcome outcome) {
  for (const ProbeOutcomeName& name : kProbeOutcomes) {
    if (name.outcome == outcome) return name.text;
  }
  return "";
}

ProbeResult NextProbeResult(const ProbeResult* previous, std::string node_id, TelnetAddress address,
                            ProbeOutcome outcome, std::int64_t tried, std::string banner) {
  // Misses start at 0 with no answer, turn or banner; the branches below fill in only what
  // applies.
  ProbeResult next{std::move(node_id), std::move(address), outcome, tried, std::nullopt, 0, std::nullopt, ""};
  if (outcome == ProbeOutcome::kAnswered) {
    next.answered = tried;
    next.banner = std::move(banner);
    // Back after it had stopped; or still answering since it came back.
    if (previous != nullptr && previous->stopped()) {
      next.turned = tried;
    } else if (previous != nullptr && previous->answering() && previous->turned) {
      // The smaller time is kept so that a clock set back cannot leave a turn later than `tried`,
      // which ReadSite refuses.
      next.turned = std::min(*previous->turned, tried);
    }
    return next;
  }
  if (previous != nullptr) {
    // A clock set back since the last answer must not make the file's order of times
    // a lie: the earlier answer is then forgotten, the site counted as never answered.
    if (previous->answered && *previous->answered < tried) {
      next.answered = previous->answered;
      // The banner goes along only with the answer, because ReadSite refuses a banner without one.
      next.banner = previous->banner;
    }
    // Capped so that the count still fits the limit ReadSite sets.
    next.misses = std::min(previous->misses + 1, kMaxMisses);
  } else {
    next.misses = 1;
  }
  if (next.stopped()) {
    // The miss that made it stopped is the turn; later ones keep it.
    const bool already = previous != nullptr && previous->stopped() && previous->turned;
    // With misses at 200, 300, 400 and 500, the third sets the turn to 400 and the fourth keeps
    // it. If the clock then falls back to 350, the turn becomes 350.
    next.turned = already ? std::min(*previous->turned, tried) : tried;
  }
  return next;
}

// One pass over the bytes with one state, so a sequence cut off by the end of the input adds
// nothing to the line.
std::string BannerLine(std::string_view received) {
  enum class State { kText, kIac, kOption, kSub, kSubIac, kEsc, kCsi, kOsc, kOscEsc };
  State state = State::kText;
  std::string line;
  // Trims the line and tells whether any text is left; a line of blanks is emptied so that the
  // next one starts afresh.
  auto finish = [&]() -> bool {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) {
      line.clear();
      return false;
    }
    line = line.substr(first, kMaxBanner);
    // Trimmed again because the cut can end on a blank: 78 letters, two blanks and a "y" are cut
    // to 79 characters, then trimmed to 78.
    line.erase(line.find_last_not_of(' ') + 1);
    return true;
  };
  for (char ch : received) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (state) {
      case State::kText:
        if (c == kIac) {
          state = State::kIac;
        } else if (c == kEsc) {
          state = State::kEsc;
        } else if (c == '\r' || c == '\n') {
          if (finish()) return line;
        } else if (c == '\t') {
          line += ' ';
        } else if (c >= ' ' && c <= '~') {
          line += static_cast<char>(c);
        }
        break;
      case State::kIac:
        // IAC IAC is a data byte 255, which is no printable text either.
        state = c == kSb ? State::kSub : (c >= kWill && c <= kDont) ? State::kOption : State::kText;
        break;
      case State::kOption:
        state = State::kText;
        break;
      case State::kSub:
        // Text inside a subnegotiation is skipped; only IAC followed by SE ends it.
        if (c == kIac) state = State::kSubIac;
        break;
      case State::kSubIac:
        state = c == kSe ? State::kText : State::kSub;
        break;
      case State::kEsc:
        state = c == '[' ? State::kCsi : c == ']' ? State::kOsc : State::kText;
        break;
      case State::kCsi:
        // The parameters lie below 0x40, so in ESC [ 1;33;44m the digits and semicolons are
        // skipped and the "m" ends the sequence.
        if (c >= 0x40 && c <= 0x7E) state = State::kText;
        break;
      case State::kOsc:
        if (c == kBel) state = State::kText;
        if (c == kEsc) state = State::kOscEsc;
        break;
      case State::kOscEsc:
        // ESC and a backslash end the string just as BEL does; any other byte after ESC leaves it
        // open.
        state = c == '\\' ? State::kText : State::kOsc;
        break;
    }
  }
  // The input may stop without a line end; what was gathered so far then counts as the line.
  finish();
  return line;
}

std::optional<std::string> ProbeNodeId(std::string_view field) {
  const std::size_t last = field.find_last_not_of(' ');
  // `last` is an index: 12 characters give 11 and pass, 13 give 12 and are refused.
  if (last == std::string_view::npos || last >= kMaxNodeIdText) return std::nullopt;
  const std::string_view text = field.substr(0, last + 1);
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c <= '~'; })) return std::nullopt;
  return std::string(text);
}

// A binary search, so the sites must be in Sort's order or a site may be missed. The pointer leads
// into `sites` and is good only until that vector changes.
const ProbeResult* ProbeResults::Find(std::string_view node_id, const TelnetAddress& address) const {
  const auto key = std::make_tuple(node_id, std::string_view(address.host()), address.port());
  const auto at = std::lower_bound(sites.begin(), sites.end(), key,
                                   [](const ProbeResult& site, const auto& k) { return KeyOf(site) < k; });
  // lower_bound gives the first site not below the key, which may be a different one.
  if (at == sites.end() || KeyOf(*at) != key) return nullptr;
  return &*at;
}

void ProbeResults::Sort() {
  std::sort(sites.begin(), sites.end(), [](const ProbeResult& a, const ProbeResult& b) { return KeyOf(a) < KeyOf(b); });
}

// Nothing is sorted or checked here: sites out of order give a file that DecodeProbeResults
// refuses.
std::string EncodeProbeResults(const ProbeResults& results) {
  std::string bytes(kProbeResultsSignature);
  bytes += "\r\n" + std::to_string(results.sites.size()) + "\r\n";
  for (const ProbeResult& site : results.sites) {
    bytes += site.node_id + " " + std::to_string(site.address.port()) + " " + site.address.host() + " ";
    // The outcome's value is the index into the table, so kProbeOutcomes must keep the order of
    // the enum.
    bytes += std::string(kProbeOutcomes[static_cast<std::size_t>(site.outcome)].word) + " ";
    bytes += std::to_string(site.tried) + " " + (site.answered ? std::to_string(*site.answered) : "-") + " ";
    bytes += std::to_string(site.misses) + " " + (site.turned ? std::to_string(*site.turned) : "-");
    if (!site.banner.empty()) bytes += " " + site.banner;
    bytes += "\r\n";
  }
  return bytes;
}

bool DecodeProbeResults(std::string_view bytes, ProbeResults* results, std::string* error) {
  results->sites.clear();
  if (!ReadSignatureLine(&bytes, kProbeResultsSignature, "a probe results file", error)) return false;
  std::string_view line;
  std::uint64_t count = 0;
  if (!NextCrLfLine(&bytes, &line) || !ReadPlainNumber(line, static_cast<std::uint64_t>(kMaxRecords), &count)) {
    return Fail(error, "the header is no site count");
  }
  for (std::uint64_t k = 1; k <= count; ++k) {
    if (!NextCrLfLine(&bytes, &line)) {
      return Fail(error, "cut off after " + std::to_string(k - 1) + " of " + std::to_string(count) + " sites");
    }
    std::optional<ProbeResult> site;
    if (!ReadSite(line, &site)) return Fail(error, "site " + std::to_string(k) + "'s line is out of form");
    // Each key must be strictly above the one before, which catches a wrong order and a repeated
    // site in one test.
    if (!results->sites.empty() && !(KeyOf(results->sites.back()) < KeyOf(*site))) {
      return Fail(error, "site " + std::to_string(k) + " is out of order or given twice");
    }
    results->sites.push_back(*std::move(site));
  }
  // Every line read was taken off the front of `bytes`, so anything still there is beyond the
  // count.
  if (!bytes.empty()) return Fail(error, "bytes left over after the " + std::to_string(count) + " sites");
  return true;
}

ProbeResultsLoad LoadProbeResults(const std::string& path, ProbeResults* results, std::string* error) {
  results->sites.clear();
  const int fd = OpenForReading(path.c_str());
  if (fd < 0) {
    // A missing file is an ordinary case, so `error` is left alone.
    if (errno == ENOENT) return ProbeResultsLoad::kMissing;
    *error = path + ": " + std::strerror(errno);
    return ProbeResultsLoad::kDamaged;
  }
  std::string bytes;
  std::string why;
  const bool read = ReadWholeFile(fd, kLargestFile, "a probe results file", &bytes, &why);
  close(fd);
  // Decoding runs only after a full read; `why` holds the reason of whichever step failed.
  if (read && DecodeProbeResults(bytes, results, &why)) return ProbeResultsLoad::kLoaded;
  // The decoder may have stored some sites before it met the bad line; a damaged file yields none.
  results->sites.clear();
  *error = path + ": " + why;
  return ProbeResultsLoad::kDamaged;
}

}  // namespace sitedb
