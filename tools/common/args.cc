/*
 * Splits a command's arguments into option values and positional arguments. Parse walks the list
 * once and matches each option against the specs by name or alias. It stores the option under its
 * main name. An option that takes a value gets the text after '=' or the next argument. Has, Value
 * and positional then read what Parse filled.
 */
#include "tools/common/args.h"

namespace meterctl {
namespace {

// A dash and then a digit or point, so "-2.5" and "-.5" stay positional numbers instead of unknown
// options.
bool LooksLikeNumber(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-' && ((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.');
}

}  // namespace

std::optional<Arguments> Arguments::Parse(const std::vector<std::string>& args, std::span<const OptionSpec> options,
                                          std::string& error) {
  Arguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument or a lone "-" is shorter than two characters, so it is positional.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || LooksLikeNumber(arg)) {
      parsed.positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    // For "--from=40" the name is "--from"; with no '=', equals is npos and the whole argument is
    // the name.
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& option : options) {
      // There is no break here, so when several specs match, the last one in the list wins.
      if (option.name == name || (!option.alias.empty() && option.alias == name)) spec = &option;
    }
    if (spec == nullptr) {
      error = "unknown option '" + std::string(name) + "'";
      return std::nullopt;
    }
    // Values are keyed by the main name, so "-o" and then "--output" count as the same option
    // given twice.
    const std::string key(spec->name);
    if (parsed.values_.count(key) != 0) {
      error = "option " + key + " given twice";
      return std::nullopt;
    }
    std::string value;
    if (equals != std::string::npos) {
      if (!spec->takesValue) {
        error = "option " + key + " takes no value";
        return std::nullopt;
      }
      value = arg.substr(equals + 1);
    } else if (spec->takesValue) {
      if (i + 1 == args.size()) {
        error = "option " + key + " needs a value";
        return std::nullopt;
      }
      // The next argument is taken even if it starts with '-': "--from -o" gives "--from" the
      // value "-o".
      value = args[++i];
    }
    // An option without a value stores an empty string, so Has still finds it.
    parsed.values_.emplace(key, std::move(value));
  }
  return parsed;
}

std::optional<std::string> Arguments::Value(std::string_view option) const {
  const auto found = values_.find(std::string(option));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

}  // namespace meterctl
