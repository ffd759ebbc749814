// The option table and the texts made from it.
#include "builder/command_line.h"

#include <cstddef>

namespace builder {

namespace {

using Action = CommandLine::Action;

/// One option: its name, the name of its value (empty for a flag), its help text (lines
/// after the first are indented under it), and how it changes the command line.
struct Option {
  std::string_view name;
  std::string_view value_name;
  std::string_view help;
  bool (*apply)(std::string_view value, CommandLine* line, std::string* error);
};

bool ParsePercent(std::string_view text, int* percent) {
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 100) return false;
  *percent = value;
  return true;
}

/// An action option: the higher-ranked of two actions asked for is kept.
void Ask(Action action, CommandLine* line) {
  if (static_cast<int>(action) > static_cast<int>(line->action)) line->action = action;
}

constexpr Option kOptions[] = {
    {"-C", "DIR", "work in DIR instead of the current directory",
     [](std::string_view value, CommandLine* line, std::string* error) {
       if (value.empty()) {
         *error = "option -C needs a directory";
         return false;
       }
       line->directory = std::string(value);
       return true;
     }},
    {"--check", "",
     "read LOCATE.RPT and say what a build would give:\n"
     "sites read, sites dropped past 1600, and the change\n"
     "against the database in place; nothing is written",
     [](std::string_view, CommandLine* line, std::string*) {
       Ask(Action::kCheck, line);
       return true;
     }},
    {"--max-shrink", "PERCENT",
     "refuse to install a build whose site count would\n"
     "fall by more than PERCENT (0 to 100) of the\n"
     "database in place",
     [](std::string_view value, CommandLine* line, std::string* error) {
       if (!ParsePercent(value, &line->max_shrink)) {
         *error = "--max-shrink wants a whole number from 0 to 100, not '" + std::string(value) + "'";
         return false;
       }
       return true;
     }},
    {"--help", "", "show this help and exit",
     [](std::string_view, CommandLine* line, std::string*) {
       Ask(Action::kHelp, line);
       return true;
     }},
    {"--version", "", "show the version and exit",
     [](std::string_view, CommandLine* line, std::string*) {
       Ask(Action::kVersion, line);
       return true;
     }},
};

struct ExitStatus {
  std::string_view status;
  std::string_view meaning;
};

constexpr ExitStatus kExitStatuses[] = {
    {"0", "the database was built (with --check: a build would be installed)"},
    {"2", "LOCATE.RPT does not exist; nothing was changed"},
    {"64", "a bad command line; nothing was read or written"},
    {"65", "--max-shrink refused the build; the database in place is untouched"},
    {"75", "another vlcreate kept the directory, or doors kept VESKLIST.DAT,\n"
           "too long; nothing was changed, try again later"},
    {"other", "the system's error number of the failed file operation, after a\n"
              "line such as \"Runtime error 028 writing VESKLIST.DAT: No space\n"
              "left on device\"; the database in place is untouched"},
};

/// `text` as lines, each started by `indent` blanks except the first.
std::string Indented(std::string_view text, std::size_t indent) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(indent, ' ');
  }
  return out;
}

/// `head` in a column of `width`, then `text`.
std::string Row(std::string_view head, std::size_t width, std::string_view text) {
  std::string out = "  " + std::string(head);
  out.append(head.size() < width ? width - head.size() : 1, ' ');
  return out + Indented(text, width + 2) + "\n";
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string_view>& args, CommandLine* line, std::string* error) {
  *line = CommandLine();
  std::vector<std::string_view> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    const Option* option = nullptr;
    std::string_view value;
    bool has_value = false;
    for (const Option& o : kOptions) {
      if (arg == o.name) {
        option = &o;
      } else if (o.name.starts_with("--") && arg.starts_with(o.name) && arg[o.name.size()] == '=') {
        option = &o;
        value = arg.substr(o.name.size() + 1);
        has_value = true;
      }
    }
    if (option == nullptr) {
      if (arg.starts_with("-") && arg.size() > 1) {
        *error = "unknown option '" + std::string(arg) + "'";
      } else {
        *error = "unexpected argument '" + std::string(arg) +
                 "' (the report is always LOCATE.RPT in the directory; use -C DIR)";
      }
      return false;
    }
    for (std::string_view name : seen) {
      if (name == option->name) {
        *error = "option " + std::string(option->name) + " given twice";
        return false;
      }
    }
    seen.push_back(option->name);
    if (option->value_name.empty()) {
      if (has_value) {
        *error = "option " + std::string(option->name) + " takes no value";
        return false;
      }
    } else if (!has_value) {
      if (i + 1 == args.size()) {
        *error = "option " + std::string(option->name) + " needs a value (" + std::string(option->value_name) + ")";
        return false;
      }
      value = args[++i];
    }
    if (!option->apply(value, line, error)) return false;
  }
  return true;
}

std::string HelpText() {
  std::string text =
      "Usage: vlcreate [-C DIR] [--check] [--max-shrink PERCENT]\n"
      "       vlcreate --help | --version\n"
      "Builds the database of The Vesk List Door (VESKLIST.DAT, eight .RDX index\n"
      "files, seven .ALF letter tables) from the site report LOCATE.RPT in the\n"
      "current directory. A failed or refused build leaves the database in place\n"
      "as it was. On a terminal it shows its progress screen; otherwise it writes\n"
      "a plain log that ends in a summary line. Warnings go to standard error.\n"
      "\n"
      "Options:\n";
  constexpr std::size_t kOptionColumn = 22;
  for (const Option& o : kOptions) {
    std::string head(o.name);
    if (!o.value_name.empty()) head += " " + std::string(o.value_name);
    text += Row(head, kOptionColumn, o.help);
  }
  text += "\nExit status:\n";
  constexpr std::size_t kStatusColumn = 7;
  for (const ExitStatus& s : kExitStatuses) text += Row(s.status, kStatusColumn, s.meaning);
  return text;
}

std::string VersionText() { return "vlcreate " VESK_VERSION "\n"; }

}  // namespace builder
