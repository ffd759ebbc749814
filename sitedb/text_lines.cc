// The builder's text files' lines, signature and numbers.
#include "sitedb/text_lines.h"

namespace sitedb {

// Takes CR LF lines off the front of a view and checks the signature and numbers read from them.
// `bytes` moves past a line as it is read, even when its signature is then rejected; without a CR
// LF it stays as it was.
bool NextCrLfLine(std::string_view* bytes, std::string_view* line) {
  const std::size_t end = bytes->find("\r\n");
  if (end == std::string_view::npos) return false;
  *line = bytes->substr(0, end);
  bytes->remove_prefix(end + 2);
  return true;
}

bool ReadSignatureLine(std::string_view* bytes, std::string_view signature, std::string_view kind,
                       std::string* error) {
  std::string_view line;
  if (NextCrLfLine(bytes, &line) && line == signature) return true;
  // "VESKLIST.TEL " and another version: a file of a format this reader does not know.
  const std::string_view name = signature.substr(0, signature.rfind(' ') + 1);
  if (line.starts_with(name) && line.size() > name.size()) {
    *error = std::string(kind) + " of another format (" + std::string(line.substr(0, 20)) + ")";
  } else {
    *error = "not " + std::string(kind) + ": it does not begin with " + std::string(signature);
  }
  return false;
}

bool ReadPlainNumber(std::string_view text, std::uint64_t most, std::uint64_t* value) {
  // At most 19 digits keep `n` below the 64-bit limit of about 1.8e19, so it cannot wrap before it
  // is compared with `most`.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n > most) return false;
  *value = n;
  return true;
}

}  // namespace sitedb
