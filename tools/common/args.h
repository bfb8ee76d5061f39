#pragma once

// The one argument helper of meterctl: options by name, each at most once,
// as "--name value", "--name=value" or "-o value"; everything else is a
// positional argument (a lone "-" and negative numbers such as -2.5 too;
// after "--" everything is).

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace meterctl {

struct OptionSpec {
  std::string_view name;  // "--from", "-o"
  bool takesValue;
  std::string_view alias = {};  // another spelling: "--output" for "-o"
};

class Arguments {
 public:
  // Parses args against the command's options; nothing, with the reason in
  // error, when an option is unknown, given twice or lacks its value.
  static std::optional<Arguments> Parse(const std::vector<std::string>& args, std::span<const OptionSpec> options,
                                        std::string& error);

  bool Has(std::string_view option) const { return values_.count(std::string(option)) != 0; }
  // The option's value; nothing when it was not given.
  std::optional<std::string> Value(std::string_view option) const;
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  std::map<std::string, std::string> values_;  // by the option's main name
  std::vector<std::string> positional_;
};

}  // namespace meterctl
