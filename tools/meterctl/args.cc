/*
 * Splits command-line words into positional arguments and options checked against a table of
 * specs, and turns option text into numbers. Parse walks the words once and stores each option's
 * value under the spec's main name, so Value finds an option whether it was given by name or by
 * alias. ParseNumber and ParseInteger use the meter reader's own conversion, and on failure they
 * write a message to error.
 */
#include "tools/meterctl/args.h"

#include "files/table_file.h"
#include "meter/c_text.h"
#include "meter/input_source.h"

namespace meterctl {
namespace {

// A word such as "-5" or "-.5" is a negative number rather than an option, so it stays positional.
bool LooksLikeNumber(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-' && ((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.');
}

}  // namespace

std::optional<Arguments> Arguments::Parse(const std::vector<std::string>& args,
                                          std::span<const OptionSpec> options, std::string& error) {
  Arguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is positional because it is shorter than two characters, and after "--" every
    // word is positional.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || LooksLikeNumber(arg)) {
      parsed.positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& option : options) {
      if (option.name == name || (!option.alias.empty() && option.alias == name)) spec = &option;
    }
    if (spec == nullptr) {
      error = "unknown option '" + std::string(name) + "'";
      return std::nullopt;
    }
    // The key is always the spec's main name, so giving an option once by alias and once by name
    // counts as giving it twice.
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
      // With no '=', the next word is taken as the value even if it starts with '-'. An option
      // that takes no value stores an empty string.
      value = args[++i];
    }
    parsed.values_.emplace(key, std::move(value));
  }
  return parsed;
}

std::optional<std::string> Arguments::Value(std::string_view option) const {
  const auto found = values_.find(std::string(option));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::optional<double> ParseNumber(std::string_view text, std::string& error) {
  const meter::CellValue cell = meter::ConvertCell(text);
  switch (cell.kind) {
    case meter::CellKind::kNumber:
      // The text is a number only if nothing but blanks follows it, so "40x" fails.
      if (meter::IsCBlank(text.substr(cell.end))) return cell.value;
      break;
    case meter::CellKind::kOutOfRange:
      error = "'" + std::string(text) + "' is outside the range of a float64";
      return std::nullopt;
    default: break;
  }
  error = "'" + std::string(text) +
          "' is not a number (write it in decimal, such as 40, -2.5 or 1e3; no hexadecimal, inf or nan)";
  return std::nullopt;
}

std::optional<int32_t> ParseInteger(std::string_view text, std::string& error) {
  std::string_view digits = text;
  while (!digits.empty() && meter::IsCSpace(digits.front())) digits.remove_prefix(1);
  while (!digits.empty() && meter::IsCSpace(digits.back())) digits.remove_suffix(1);
  const std::string_view whole = digits;
  // Only a sign and digits are allowed, which rejects "2.0" and "1e3". ParseEntryNumber then
  // checks the range on the trimmed text with its sign.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  int32_t value = 0;
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
      meter::ParseEntryNumber(whole, value)) {
    return value;
  }
  error = "'" + std::string(text) + "' is not a whole number in the int32 range";
  return std::nullopt;
}

}  // namespace meterctl
