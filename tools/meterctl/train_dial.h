#pragma once

// meterctl dial on a train folder: the folder read as the simulator and the
// plug-in read it, what was found said, and the files of the meter and the
// needle asked for handed to the page as dial's own options would name them.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/args.h"
#include "tools/meterctl/dial.h"
#include "tools/train/train_folder.h"

namespace meterctl {

// Whether the path names a folder (dial then reads it as a train folder).
bool IsFolder(const std::string& path);

// The files of the folder at root that a train folder's reader may need, by
// their paths relative to root: every file but large ones (over
// kLargestOtherFile) that are neither DLLs, text, settings, tables nor
// images (sounds, models). Nothing, with the reason in error, when the
// folder cannot be walked or a file read.
inline constexpr std::size_t kLargestOtherFile = 1 << 20;
std::optional<std::vector<TrainFile>> ReadTrainFiles(const std::string& root, std::string& error);

// Reads the train folder, says what it could not find (warnings on err) and
// lists the meters and their needles on listing; then the request for the
// meter --meter names (its DLL's name, with or without ".dll", or its path in
// the folder; else the first with a needle) and its needle --needle gives (its
// number in the meter's list; else the first). Nothing, with the message in
// error, when there is no such needle.
std::optional<DialRequest> TrainDialRequest(const std::string& root, const Arguments& args, std::ostream& listing,
                                            std::ostream& err, std::string& error);

}  // namespace meterctl
