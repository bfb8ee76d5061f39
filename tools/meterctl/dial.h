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

// The files dial reads, as the author named them.
struct DialRequest {
  std::string panelPath;
  std::optional<std::string> tablePath;
  std::optional<std::string> settingsPath;
  std::optional<std::string> wantedSubject;  // --needle; else the plug-in's slot
  std::optional<std::size_t> wantedLine;     // of the needles with that Subject, the one at this line
};

// What the page cannot show as the cab would, or the instrument will show
// otherwise than the files seem to say.
struct DialWarning {
  std::string file;      // empty: about no file
  std::size_t line = 0;  // 0: about the whole file
  std::string text;
};

struct DialPage {
  std::string data;  // JSON for @DIAL_DATA@, the warnings in it as "FILE:LINE: TEXT"
  std::vector<DialWarning> warnings;
  std::vector<std::string> inputs;  // every file read, which the output must not replace
  std::string summary;              // "the needle at p.cfg:4 (Subject ats1) on bg.png"
  std::size_t points = 0;           // in the table
};

// An image file that a name in the panel file means: where it was found, and
// its bytes.
struct ImageFile {
  std::string path;
  std::string bytes;
};

// Finds and reads the image a name in the panel file means. Nothing, with
// the reason in error, when it cannot; missing tells whether no such file is
// there at all.
using ImageFinder = std::function<std::optional<ImageFile>(std::string_view name, bool& missing, std::string& error)>;

// What the page is made from, read: the files' text, and a way to the images.
struct DialSources {
  std::string panelPath;  // as the author named it, in warnings and the page
  std::string panelText;
  SettingsInForce settings;
  std::optional<std::string> settingsPath;
  std::optional<std::string> tablePath;
  std::string tableText;
  std::optional<std::string> wantedSubject;  // --needle; else the plug-in's slot
  std::optional<std::size_t> wantedLine;     // of the needles with that Subject, the one at this line
  ImageFinder findImage;
};

// The page's data made from what was read; inputs lists the images found.
// Nothing, with the message in error, when no page can be made (no needle,
// no background, an image that does not decode whole).
std::optional<DialPage> MakeDialPage(const DialSources& sources, std::string& error);

// The page's data: the panel file read as the simulator reads it, its
// background, every needle and the gauges fed alike with their images, the
// settings in force with check's warnings about them, the table's points,
// each read from its file, the images found as the simulator finds them.
// Nothing, with the message in error, when a file cannot be read or no page
// can be made.
std::optional<DialPage> GatherDialPage(const DialRequest& request, std::string& error);

}  // namespace meterctl
