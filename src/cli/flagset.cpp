/*
 * Parses command-line flags straight into variables owned by the caller. StringVar and BoolVar
 * store a pointer under each name; Parse then calls ParseOne repeatedly, which handles one flag,
 * writes through its pointer and advances the shared iterator. Values are written as they are met,
 * so flags before a faulty one have already changed their targets when Parse returns the error.
 */
#include "cli/flagset.h"

#include <cassert>
#include <optional>
#include <string_view>

#include "core/escape.h"
#include "core/format.h"

namespace tessary::cli {
namespace {

// The spellings scripts written for Go tools already use.
std::optional<bool> ParseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) {
      return true;
    }
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) {
      return false;
    }
  }
  return std::nullopt;
}

// Later lines of a help text get the indent PrintDefaults puts before the first one, which keeps
// them in the same column.
std::string IndentContinuationLines(const std::string& usage) {
  std::string out;
  for (char c : usage) {
    out += c;
    if (c == '\n') {
      out += "    \t";
    }
  }
  return out;
}

}  // namespace

const Error& ErrHelp() {
  static const Error kErr = Error::New("flag: help requested");
  return kErr;
}

void FlagSet::StringVar(std::string* target, const std::string& name, const std::string& value,
                        const std::string& usage) {
  assert(!flags_.count(name) && "flag defined twice");
  *target = value;
  flags_[name] = Flag{usage, value, target, nullptr};
}

void FlagSet::BoolVar(bool* target, const std::string& name, bool value, const std::string& usage) {
  assert(!flags_.count(name) && "flag defined twice");
  *target = value;
  flags_[name] = Flag{usage, value ? "true" : "false", nullptr, target};
}

void FlagSet::PrintDefaults(std::ostream& out) const {
  for (const auto& [name, flag] : flags_) {
    std::string entry = "  --" + name;
    if (flag.text != nullptr) {
      entry += " string";
    }
    entry += "\n    \t" + IndentContinuationLines(flag.usage);
    if (flag.text != nullptr && !flag.default_text.empty()) {
      entry += " (default " + Quote(flag.default_text) + ")";
    } else if (flag.boolean != nullptr && flag.default_text == "true") {
      entry += " (default true)";
    }
    out << entry << '\n';
  }
}

void FlagSet::PrintDefaultUsage(std::ostream& out) const {
  if (name_.empty()) {
    out << "Usage:\n";
  } else {
    out << "Usage of " << name_ << ":\n";
  }
  PrintDefaults(out);
}

void FlagSet::Usage() const {
  if (usage_) {
    usage_();
  } else {
    PrintDefaultUsage(*output_);
  }
}

// Prints the message before the usage and returns it unescaped; Main escapes it when it prints the
// error line.
Error FlagSet::Fail(const std::string& message) const {
  // The message quotes the command line, which a script may have built from outside text.
  *output_ << EscapeControls(message) << '\n';
  Usage();
  return Error::New(message);
}

Error FlagSet::Parse(const std::vector<std::string>& args) {
  auto it = args.begin();
  Error err;
  while (ParseOne(it, args.end(), err)) {
  }
  // After bad syntax the iterator has not moved, so the leftovers start with the faulty argument;
  // after the other errors they start behind it.
  args_.assign(it, args.end());
  return err;
}

bool FlagSet::ParseOne(std::vector<std::string>::const_iterator& it,
                       std::vector<std::string>::const_iterator end, Error& err) {
  if (it == end) {
    return false;
  }
  const std::string& arg = *it;
  // An empty string and a lone "-" count as positional and end the flags without being consumed.
  if (arg.size() < 2 || arg[0] != '-') {
    return false;
  }
  std::size_t minuses = 1;
  if (arg[1] == '-') {
    minuses = 2;
    if (arg.size() == 2) {  // "--" ends the flags and is consumed
      ++it;
      return false;
    }
  }
  std::string name = arg.substr(minuses);
  // Refuses forms such as "---x" and "--=x", which have no usable name.
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    err = Fail("bad flag syntax: " + arg);
    return false;
  }
  ++it;

  std::optional<std::string> value;
  // Only the first '=' splits, so "--file=a=b" gives the value "a=b". "--file=" gives an empty
  // value, which is not the same as no value.
  if (const auto eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
  }

  const auto found = flags_.find(name);
  if (found == flags_.end()) {
    // Help is considered only after the lookup fails, so a set can define its own flag named help
    // or h.
    if (name == "help" || name == "h") {
      Usage();
      err = ErrHelp();
      return false;
    }
    err = Fail("flag provided but not defined: -" + name);
    return false;
  }
  const Flag& flag = found->second;

  if (flag.boolean != nullptr) {
    // A boolean never takes the next argument: "--dry-run false" sets true and leaves "false" as a
    // positional argument.
    if (!value) {
      *flag.boolean = true;
      return true;
    }
    const auto parsed = ParseBool(*value);
    if (!parsed) {
      err = Fail(Sprintf("invalid boolean value %q for -%s: parse error", *value, name));
      return false;
    }
    *flag.boolean = *parsed;
    return true;
  }

  if (!value) {
    if (it == end) {
      err = Fail("flag needs an argument: -" + name);
      return false;
    }
    // The next argument is taken whatever it looks like: "--role --dry-run" sets role to
    // "--dry-run".
    value = *it;
    ++it;
  }
  *flag.text = *value;
  return true;
}

}  // namespace tessary::cli
