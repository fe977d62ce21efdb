#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"

namespace tessary::cli {

// The error Parse returns when -h, -help, --h or --help was given and the set
// defines no flag of that name. The usage has already been printed; callers
// treat it as success. Compare with err.Is(ErrHelp()).
const Error& ErrHelp();

// A set of named string and boolean flags, parsed the way operators know from
// Go programs and kubectl plugins:
//   -name / --name           a boolean flag set to true
//   -name=value / --name=v   any flag; booleans take 1, 0, t, f, true, false in any common case
//   -name value              a string flag takes the next argument
// Parsing stops before the first argument that is not a flag ("-" is not one)
// and after "--". On a problem the message and the usage go to the set's
// output and Parse returns an error with the same message.
class FlagSet {
 public:
  FlagSet(std::string name, std::ostream& output) : name_(std::move(name)), output_(&output) {}
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Binds a flag to `target`, which is set to the default now and must outlive the set.
  void StringVar(std::string* target, const std::string& name, const std::string& value,
                 const std::string& usage);
  void BoolVar(bool* target, const std::string& name, bool value, const std::string& usage);

  // Replaces what is printed on a help request or a parse problem (by default
  // "Usage of <name>:" and the flag listing, on the set's output).
  void SetUsage(std::function<void()> usage) { usage_ = std::move(usage); }

  // Parses `args` (without the program or command word). Later values of the
  // same flag win.
  [[nodiscard]] Error Parse(const std::vector<std::string>& args);

  // The arguments left after the flags.
  const std::vector<std::string>& Args() const { return args_; }
  const std::string& Name() const { return name_; }
  std::ostream& Output() const { return *output_; }

  // One entry per flag, sorted by name:
  //   "  --name string\n    \thelp (default \"x\")\n"
  // booleans without " string"; the default only when it is not empty or false.
  void PrintDefaults(std::ostream& out) const;
  // "Usage of <name>:" (or "Usage:" for an unnamed set) and PrintDefaults.
  void PrintDefaultUsage(std::ostream& out) const;

 private:
  struct Flag {
    std::string usage;
    std::string default_text;
    std::string* text = nullptr;  // exactly one of text and boolean is set
    bool* boolean = nullptr;
  };

  void Usage() const;
  [[nodiscard]] Error Fail(const std::string& message) const;
  // Parses the flag at the front of the remaining arguments. Returns true when
  // it consumed a flag; false with an empty error when the flags are over.
  bool ParseOne(std::vector<std::string>::const_iterator& it, std::vector<std::string>::const_iterator end,
                Error& err);

  std::string name_;
  std::ostream* output_;
  std::map<std::string, Flag> flags_;  // sorted, which the listing relies on
  std::function<void()> usage_;
  std::vector<std::string> args_;
};

}  // namespace tessary::cli
