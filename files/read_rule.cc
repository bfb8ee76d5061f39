#include "files/read_rule.h"

#include <algorithm>
#include <cstdint>

namespace meter {

bool WrittenMomentsAgo(FileTime lastWrite, FileTime now) {
  // The distance between the two, taken in unsigned arithmetic, where it
  // always fits and never wraps around.
  const auto later = static_cast<uint64_t>(std::max(lastWrite, now));
  const auto earlier = static_cast<uint64_t>(std::min(lastWrite, now));
  return later - earlier < static_cast<uint64_t>(kSettleTime);
}

FileLook LookWhenSettled(Platform& platform, const std::string& path, RecentWrite recent) {
  FileLook look = platform.LookAtFile(path);
  if (!look.ok() || recent == RecentWrite::kRead) return look;
  FileTime now = platform.SystemTime();
  if (!WrittenMomentsAgo(look.lastWrite, now)) return look;
  if (recent == RecentWrite::kLeave) return {ReadFailure::kRecent};
  // Until the settle time has passed since the last write, but no longer
  // than the settle time: a time ahead of the clock would take longer.
  // WrittenMomentsAgo bounds both times, so the difference cannot wrap.
  const FileTime wait = std::min(look.lastWrite - now + kSettleTime, kSettleTime);
  constexpr FileTime kTicksPerMillisecond = kFileTimeTicksPerSecond / 1000;
  platform.Sleep(std::chrono::milliseconds((wait + kTicksPerMillisecond - 1) / kTicksPerMillisecond));
  look = platform.LookAtFile(path);
  if (look.ok() && WrittenMomentsAgo(look.lastWrite, platform.SystemTime())) return {ReadFailure::kRecent};
  return look;
}

}  // namespace meter
