// The grammar's matching and the --help layout.
#include "common/command_line.h"

#include <utility>

#include "common/version.h"

namespace common {
namespace {

// Matches a program's arguments against tables of options and lays out the help text from those
// same tables. ParseArguments walks the arguments once: Name splits each into a spelling and an
// attached value and looks it up, then the loop picks where the value comes from and appends a
// Given. Find serves both the duplicate check and the callers' later lookups. Each Given points
// into the caller's table, so the tables must outlive the Arguments.
constexpr std::size_t kOptionColumn = 23;

constexpr Option kHelpAndVersion[] = {
    {"--help", "-h", "", "show this help and exit"},
    {"--version", "", "", "show the version and exit"},
};
constexpr std::size_t kStatusColumn = 9;

bool IsLong(std::string_view name) { return name.starts_with("--"); }

bool TakesSeveral(const Option& option) { return option.value_name.ends_with("..."); }

// An argument that names an option (or tries to): what ends a run of several values.
bool LooksLikeOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

bool Spells(const Option& option, std::string_view name) {
  // Without the test for an empty alias, an empty argument "" would match an option that has no
  // second spelling.
  return name == option.name || (!option.alias.empty() && name == option.alias);
}

// The option an argument names and the value attached to it ("--name=value", "-Xvalue").
struct Named {
  const Option* option = nullptr;
  std::string_view spelling;
  std::optional<std::string_view> attached;
};

// "-Cdir" splits into "-C" and "dir", and "--max-shrink=50" at its first '='; "-" and "-C" stay
// whole. A one-letter option has no '=' form, so "-C=dir" attaches "=dir".
Named Name(std::initializer_list<std::span<const Option>> tables, std::string_view arg) {
  Named named;
  named.spelling = arg;
  if (IsLong(arg)) {
    if (std::size_t equals = arg.find('='); equals != std::string_view::npos) {
      named.spelling = arg.substr(0, equals);
      // "--name=" attaches an empty value, which differs from no attached value at all.
      named.attached = arg.substr(equals + 1);
    }
  } else if (arg.size() > 2 && arg[0] == '-') {
    named.spelling = arg.substr(0, 2);
    named.attached = arg.substr(2);
  }
  for (std::span<const Option> table : tables) {
    for (const Option& option : table) {
      if (Spells(option, named.spelling)) named.option = &option;
    }
  }
  return named;
}

// `text` from `column` on after `head`, its further lines indented to the column.
std::string Row(std::string_view head, std::string_view text, std::size_t column) {
  std::string row = "  " + std::string(head);
  // "  --help, -h" is 12 characters, so 11 blanks bring it to column 23. A head that reaches the
  // column gets one blank, and its first line of text then starts further right than the rest.
  row.append(row.size() < column ? column - row.size() : 1, ' ');
  for (char c : text) {
    row += c;
    if (c == '\n') row.append(column, ' ');
  }
  return row + "\n";
}

}  // namespace

std::span<const Option> HelpAndVersionOptions() { return kHelpAndVersion; }

const Arguments::Given* Arguments::Find(std::string_view name) const {
  for (const Given& given : given_) {
    // Only the first spelling is compared, so looking up "-h" finds nothing even when "-h" was
    // typed.
    if (given.option->name == name) return &given;
  }
  return nullptr;
}

std::optional<std::string> Arguments::Value(std::string_view name) const {
  const Given* given = Find(name);
  if (given == nullptr) return std::nullopt;
  return given->value;
}

std::vector<std::string> Arguments::Values(std::string_view name) const {
  const Given* given = Find(name);
  if (given == nullptr) return {};
  return given->values;
}

bool ParseArguments(std::initializer_list<std::span<const Option>> tables,
                    const std::vector<std::string_view>& args, Arguments* arguments,
                    std::string* error, std::string_view operand_note) {
  *arguments = Arguments();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const Named named = Name(tables, arg);
    const Option* option = named.option;
    if (option == nullptr) {
      if (LooksLikeOption(arg)) {
        *error = "unknown option '" + std::string(named.spelling) + "'";
      } else {
        *error = "unexpected argument '" + std::string(arg) + "'";
        if (!operand_note.empty()) *error += " (" + std::string(operand_note) + ")";
      }
      return false;
    }
    const std::string name(option->name);
    // Looked up by the table's name, not the typed spelling, so "--help -h" counts as given twice.
    if (arguments->Find(option->name) != nullptr) {
      *error = "option " + name + " given twice";
      return false;
    }
    Arguments::Given given{option, "", {}};
    if (option->value_name.empty()) {
      // Tests presence, not content: "--check=" is refused too.
      if (named.attached) {
        *error = "option " + name + " takes no value";
        return false;
      }
    } else if (named.attached) {
      given.value = std::string(*named.attached);
    } else if (i + 1 < args.size() && !(TakesSeveral(*option) && LooksLikeOption(args[i + 1]))) {
      // A one-value option takes even an argument that starts with '-', so "--max-shrink -5"
      // yields "-5" for the program to judge. Stepping i here keeps the value from being matched
      // as an option.
      given.value = std::string(args[++i]);
    } else {
      *error = "option " + name + " needs a value (" + std::string(option->value_name) + ")";
      return false;
    }
    if (!option->value_name.empty()) given.values.push_back(given.value);
    // Also runs after an attached value: "--nodelist=a b" gives both a and b.
    while (TakesSeveral(*option) && i + 1 < args.size() && !LooksLikeOption(args[i + 1])) {
      given.values.emplace_back(args[++i]);
    }
    arguments->given_.push_back(std::move(given));
  }
  return true;
}

std::string UsageErrorText(std::string_view program, std::string_view error) {
  const std::string p(program);
  return p + ": " + std::string(error) + "\nTry '" + p + " --help' for more information.\n";
}

std::string OptionsHelp(std::initializer_list<std::span<const Option>> tables) {
  std::string help;
  for (std::span<const Option> table : tables) {
    for (const Option& option : table) {
      std::string head(option.name);
      if (!option.value_name.empty()) head += " " + std::string(option.value_name);
      if (!option.alias.empty()) head += ", " + std::string(option.alias);
      help += Row(head, option.help, kOptionColumn);
    }
  }
  return help;
}

std::string ExitStatusHelp(std::span<const ExitStatus> statuses) {
  std::string help = "Exit status:\n";
  for (const ExitStatus& status : statuses) help += Row(status.status, status.meaning, kStatusColumn);
  return help;
}

std::string VersionText(std::string_view program) {
  return std::string(program) + " " + std::string(kVersion) + "\n";
}

bool DirectoryOption(const Arguments& arguments, std::string* directory, std::string* error) {
  std::optional<std::string> dir = arguments.Value("-C");
  // Success with *directory untouched, so the caller's default stands.
  if (!dir) return true;
  if (dir->empty()) {
    *error = "option -C needs a directory";
    return false;
  }
  *directory = std::move(*dir);
  return true;
}

}  // namespace common
