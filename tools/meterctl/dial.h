#pragma once

// meterctl dial's page: what it shows, gathered from the author's files,
// and the template and its files joined into one self-contained HTML file.
// Apart from the command so that tests can call them directly.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/meterctl/settings_report.h"
#include "tools/train/dial_page.h"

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

// The name of the page written into the temporary folder when no -o names
// the output: the train folder's name, or the panel file's with its folder's,
// so that the pages of two trains do not replace each other; characters a
// Windows file name cannot hold become '_'.
std::string TemporaryPageName(const std::string& input, bool folder);

// The files dial reads, as the author named them.
struct DialRequest {
  std::string panelPath;
  std::optional<std::string> tablePath;
  std::optional<std::string> settingsPath;
  std::optional<std::string> wantedSubject;  // --needle; else the plug-in's slot
  std::optional<std::size_t> wantedLine;     // of the needles with that Subject, the one at this line
  std::vector<DialMeter> otherMeters;        // the train's other meters, which a run plays too
};

// The page's data: the panel file read as the simulator reads it, its
// background and every element with their images, the
// settings in force with check's warnings about them, the table's points,
// each read from its file, the images found as the simulator finds them.
// Nothing, with the message in error, when a file cannot be read or no page
// can be made.
std::optional<DialPage> GatherDialPage(const DialRequest& request, std::string& error);

}  // namespace meterctl
