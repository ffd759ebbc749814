// The lines of the builder's own text files beside the database (VESKLIST.TEL,
// VESKLIST.NLS): CR LF line ends, a signature line first, and numbers in one form only,
// so that a reader takes exactly what the writer gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sitedb {

/// Splits off the text up to the next CR LF into `line`; false when there is none.
bool NextCrLfLine(std::string_view* bytes, std::string_view* line);

/// Reads the first line as the signature `signature` ("VESKLIST.TEL 1"). False, with
/// `error`, when it is not: "an address file of another format (VESKLIST.TEL 2)" for the
/// same name with another version, else "not an address file: it does not begin with
/// VESKLIST.TEL 1", `kind` being "an address file".
bool ReadSignatureLine(std::string_view* bytes, std::string_view signature, std::string_view kind,
                       std::string* error);

/// A decimal number as the writers give it: digits only, no zero in front but for 0
/// itself, at most `most`.
bool ReadPlainNumber(std::string_view text, std::uint64_t most, std::uint64_t* value);

}  // namespace sitedb
