#pragma once

// meterctl dial's page: the template and its files joined into one
// self-contained HTML file. Apart from the command so that tests can join
// small stand-ins.

#include <optional>
#include <string>
#include <string_view>

namespace meterctl {

// The page's own files, as tools/dial/page_assets.h embeds them.
struct DialAssets {
  std::string_view page;    // holds @DIAL_STYLE@, @DIAL_SCRIPT@, @DIAL_DATA@ and @DIAL_CORE@, each once
  std::string_view script;  // for @DIAL_SCRIPT@
  std::string_view style;   // for @DIAL_STYLE@
  std::string_view core;    // the WebAssembly module's bytes, for @DIAL_CORE@ in base64
};

// The page with each marker replaced once, in one pass (text put in is not
// searched again); data, JSON without a '<', goes to @DIAL_DATA@. Nothing,
// with the reason in error, when a marker is missing, repeated or overlaps
// another.
std::optional<std::string> AssembleDialPage(const DialAssets& assets, std::string_view data, std::string& error);

}  // namespace meterctl
