#include "platform/platform.h"

#include <algorithm>
#include <new>

namespace meter {

std::string_view DescribeReadFailure(ReadFailure failure) {
  switch (failure) {
    case ReadFailure::kNone: return "read";
    case ReadFailure::kNotFound: return "no such file";
    case ReadFailure::kNotAFile: return "it is a folder";
    case ReadFailure::kDenied: return "access denied";
    case ReadFailure::kChanged: return "the file changed while it was read; try again";
    case ReadFailure::kTooSlow: return "the file took too long to read";
    case ReadFailure::kRecent: return "the file was written moments ago";
    case ReadFailure::kFailed: return "the read failed";
  }
  return "the read failed";
}

bool SameVersion(const FileLook& a, const FileLook& b) {
  return a.ok() && b.ok() && a.size == b.size && a.lastWrite == b.lastWrite;
}

FileBytes ReadInPieces(uint64_t size, const ReadPiece& readPiece, const Elapsed& elapsed,
                       std::optional<std::chrono::milliseconds> timeLimit) {
  FileBytes result;
  if (size >= result.bytes.max_size()) return {ReadFailure::kFailed, {}};
  const auto expected = static_cast<std::size_t>(size);
  std::size_t total = 0;
  try {
    while (total <= expected) {
      std::optional<std::chrono::milliseconds> timeLeft;
      if (timeLimit) {
        const std::chrono::milliseconds taken = elapsed();
        if (taken > *timeLimit) return {ReadFailure::kTooSlow, {}};
        timeLeft = *timeLimit - taken;
      }
      // One byte more than the size, to see a file that grew.
      const std::size_t wanted = std::min(expected + 1 - total, kReadPiece);
      if (result.bytes.capacity() < total + wanted) {
        // Twice what has come, never more than the whole file: the peak,
        // while the bytes move to the larger buffer, stays below twice the
        // file's size. A new string takes exactly the room asked for (the
        // library would double a reserve on the old one).
        std::string larger;
        larger.reserve(std::min(std::max(2 * result.bytes.capacity(), total + wanted), expected + 1));
        larger.append(result.bytes);
        result.bytes.swap(larger);
      }
      result.bytes.resize(total + wanted);
      const PieceRead piece = readPiece(result.bytes.data() + total, wanted, timeLeft);
      if (piece.failure != ReadFailure::kNone) return {piece.failure, {}};
      total += std::min(piece.got, wanted);
      result.bytes.resize(total);
      if (piece.got == 0) break;
    }
  } catch (const std::bad_alloc&) {
    return {ReadFailure::kFailed, {}};  // more than this process can hold
  }
  if (total != expected) return {ReadFailure::kChanged, {}};
  result.bytes.resize(total);
  return result;
}

FileBytes Platform::ReadFile(const std::string& path) {
  const FileLook seen = LookAtFile(path);
  if (!seen.ok()) return {seen.failure, {}};
  return ReadFile(path, seen, std::nullopt);
}

}  // namespace meter
