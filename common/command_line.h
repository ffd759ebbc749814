// The one command-line grammar of every program here: options as a table of data, the
// arguments matched against it, and the --help text made from it.
//
// The grammar, the same in each program:
//   --name VALUE, --name=VALUE   a long option's value, as the next argument or attached
//   -X VALUE, -XVALUE            a one-letter option's value, as the next argument or attached
//   --flag, -f                   an option without a value; "--flag=x" and "-fx" are errors
//   --name VALUE [VALUE...]      an option whose value_name ends in "..." ("FILE..."): it
//                                takes every following argument up to the next option (an
//                                argument that starts with '-' and is more than "-"), at
//                                least one; "--name=VALUE" attaches the first of them
// An option may be given once (its second spelling counts as the same option). Anything
// else is a usage error: an unknown option, an argument that is no option, a missing value.
// What a value means (a number, a path) is the program's to check, after the match.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

/// One option of a program.
struct Option {
  std::string_view name;        // "-d", "--bbs-name"
  std::string_view alias;       // a second spelling ("-h"), or empty
  std::string_view value_name;  // the value's name in --help ("PATH"); empty: it takes none;
                                // ending in "..." ("FILE..."): it takes one or more
  std::string_view help;        // its --help text, lines separated by '\n'
};

/// --help (or -h) and --version, which every program takes; a program joins this table
/// last, so that --help lists them at the end.
std::span<const Option> HelpAndVersionOptions();

/// The options a program was given, in the order given.
class Arguments {
 public:
  struct Given {
    const Option* option;
    std::string value;  // empty for an option without a value; the first of several
    std::vector<std::string> values;  // every value, in order (one for a one-value option)
  };

  const std::vector<Given>& given() const { return given_; }
  /// True when the option of that name (its first spelling) was given.
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  /// Its value, when it was given.
  std::optional<std::string> Value(std::string_view name) const;
  /// Every value of an option that takes several; empty when it was not given.
  std::vector<std::string> Values(std::string_view name) const;

 private:
  friend bool ParseArguments(std::initializer_list<std::span<const Option>>,
                             const std::vector<std::string_view>&, Arguments*, std::string*,
                             std::string_view);
  const Given* Find(std::string_view name) const;
  std::vector<Given> given_;
};

/// Matches `args` (the arguments after the program's name) against the options of
/// `tables` (a program may join the tables of the libraries it is made of). False on a
/// usage error, with the reason in `error` ("unknown option '-x'"), and then nothing
/// may be read or written. `operand_note` follows the error for an argument that is no
/// option, to say what the program takes instead.
bool ParseArguments(std::initializer_list<std::span<const Option>> tables,
                    const std::vector<std::string_view>& args, Arguments* arguments,
                    std::string* error, std::string_view operand_note = {});

/// What a program writes to standard error on a usage error:
/// "PROGRAM: ERROR" and "Try 'PROGRAM --help' for more information.", each on a line.
std::string UsageErrorText(std::string_view program, std::string_view error);

/// The options of `tables` as --help rows: "  -d PATH" and its text from column 23
/// (further lines indented to it), one option after the other.
std::string OptionsHelp(std::initializer_list<std::span<const Option>> tables);

/// One exit status in --help.
struct ExitStatus {
  std::string_view status;   // "0", "64", "other"
  std::string_view meaning;  // lines separated by '\n'
};

/// "Exit status:" and a row for each of `statuses`.
std::string ExitStatusHelp(std::span<const ExitStatus> statuses);

/// The --version text: "PROGRAM VERSION" and a line end.
std::string VersionText(std::string_view program);

/// The directory of -C (the programs' one way to name the database's directory) into
/// *directory when it was given; false with the error for an empty one.
bool DirectoryOption(const Arguments& arguments, std::string* directory, std::string* error);

}  // namespace common
