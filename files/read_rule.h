#pragma once

// When the plug-in reads its files, and the one rule for a file written
// moments ago and for a read that takes long, for the table and the
// settings file alike.

#include <chrono>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace meter {

// A file whose last write lies within this time of the system clock, on
// either side, may be in the middle of a save: a writer that has paused
// part-way leaves bytes, size and time that look like a finished file. Two
// seconds, as FAT keeps last-write times to the even second.
inline constexpr FileTime kSettleTime = 2 * kFileTimeTicksPerSecond;

// Whether a file last written at lastWrite may still be being written, the
// clock reading now: the two lie less than kSettleTime apart. A time further
// ahead of the clock than that (a file stamped by a clock that runs ahead)
// counts as settled, so no file is left unread for ever.
bool WrittenMomentsAgo(FileTime lastWrite, FileTime now);

// What a read does with a file written moments ago (see kSettleTime).
enum class RecentWrite {
  kWait,   // waits until it has settled, at most kSettleTime, then reads it unless it is still recent
  kLeave,  // leaves it for a later read: what is in force stays
  kRead,   // reads it as it is (the tools, which show the file as it is now)
};

struct ReadRule {
  RecentWrite recent = RecentWrite::kRead;
  // A read still going after this long is abandoned, and what is in force
  // stays; nothing: no limit.
  std::optional<std::chrono::milliseconds> timeLimit;
};

// The load (the library's process attach). The host is loading anyway, and a
// table never read leaves the instrument dead, so the bound is generous: any
// table a disk delivers in a few seconds is read.
inline constexpr ReadRule kAtTheLoad{RecentWrite::kWait, std::chrono::seconds(10)};

// A thread start while the train runs: a stall there shows, and the table
// and settings in force can stay, so a fresh file is left and the bound is
// short.
inline constexpr ReadRule kAtAThreadStart{RecentWrite::kLeave, std::chrono::seconds(1)};

// The companion tool: the file as it is, however long it takes.
inline constexpr ReadRule kAsItIs{RecentWrite::kRead, std::nullopt};

// Looks at the file at path (by name, without opening it) and says whether
// it may be read now by the rule: the look to read it against, or why not
// (the look's failure, or kRecent when the file was written moments ago and
// the rule leaves it: kLeave, or kWait and still recent after the wait).
// kWait sleeps until the settle time has passed since the last write, at
// most kSettleTime, and looks again.
FileLook LookWhenSettled(Platform& platform, const std::string& path, RecentWrite recent);

}  // namespace meter
