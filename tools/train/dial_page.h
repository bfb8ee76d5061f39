#pragma once

// The dial page's data made from what was read: the panel file's text, the
// settings in force, the table's text, and a way to the images. Nothing here
// touches the file system: meterctl dial gathers the files from the paths
// it is given, the page's WebAssembly core from a dropped train folder.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/train/settings_check.h"
#include "tools/train/train_folder.h"

namespace meterctl {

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

// Another meter of the train: the elements its slot feeds move with its
// own curve when the page plays a run.
struct DialMeter {
  std::string dll;            // as the page names it
  meter::MeterConfig config;  // its settings in force and its table
};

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
  std::vector<DialMeter> otherMeters;
  ImageFinder findImage;
};

// The page's data made from what was read; inputs lists the images found.
// Nothing, with the message in error, when no page can be made (no needle,
// no background, an image that does not decode whole).
std::optional<DialPage> MakeDialPage(const DialSources& sources, std::string& error);

// The page's data for a needle of a train folder read by ReadTrainFolder
// (folder.needles[needle]): the panel file, the meter's settings and table
// and the images from files, the paths in the data under root ("train" gives
// "train/panel2.cfg", as meterctl names the files of the folder "train").
// Nothing, with the message in error, as MakeDialPage.
std::optional<DialPage> MakeTrainDialPage(const std::vector<TrainFile>& files, const TrainFolder& folder,
                                          std::size_t needle, const std::string& root, const CodePage932Decoder& decode,
                                          std::string& error);

}  // namespace meterctl
