#pragma once

// The services the plug-in needs from the operating system, behind one small
// interface so that the logic builds and runs without them. One build links
// exactly one implementation as DefaultPlatform(): the Win32 one (the real
// services, platform/win32/) or the portable one (standard C++ stand-ins,
// platform/portable/).
//
// Paths: on Windows, UTF-8. The Win32 implementation hands a path to the
// system's 8-bit ("A") functions, in the system code page, whenever that code
// page spells it without loss, and to the wide ("W") functions only when it
// cannot; it never reads or writes through a lossy path. Elsewhere a path is
// the bytes the system takes. Setting values and clipboard text are 8-bit
// text in the system code page everywhere.
//
// Threading: the plug-in calls ModulePath, TestEntry, LookAtFile, ReadFile,
// SystemTime, Sleep, RemoveFile and the profile functions only from its
// attach handler, which the loader runs for one notification at a time; it
// calls CopyTextToClipboard only from the host's simulation thread. The two
// groups may run at the same moment, so an implementation keeps no state
// that both touch; calls within one group never overlap. Tools and tests may
// call anything from one thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace meter {

// What a test for an entry of a given name found.
enum class EntryState {
  kPresent,  // a file or a folder of that name exists
  kAbsent,   // no such file, or no such folder on the way to it
  kUnknown,  // the test itself failed: it cannot tell
};

// Why a file's bytes could not be had.
enum class ReadFailure : uint8_t {
  kNone,
  kNotFound,  // no such file, or no such folder on the way to it
  kNotAFile,  // a folder
  kDenied,    // access denied, or a sharing violation
  kChanged,   // the file changed while it was read: the bytes may mix two versions
  kTooSlow,   // the read had not finished within the time it was given
  kRecent,    // written moments ago, and left for a later read (see LookWhenSettled)
  kFailed,    // the open or a read failed otherwise, or the file is too large to hold
};

// A moment as the file system keeps it: 100-nanosecond ticks since the start
// of 1601 (UTC), as Windows' FILETIME counts.
using FileTime = int64_t;
inline constexpr FileTime kFileTimeTicksPerSecond = 10'000'000;

// What the file system says of a file by its name, without opening it. Two
// looks that agree before and after a read mean no write changed the file's
// size or last-write time meanwhile.
struct FileLook {
  ReadFailure failure = ReadFailure::kNone;  // kNotFound, kNotAFile, kDenied or kFailed
  uint64_t size = 0;
  FileTime lastWrite = 0;

  bool ok() const { return failure == ReadFailure::kNone; }
};

// Whether two looks show the same version of a file: both found it, with
// the same size and the same last-write time.
bool SameVersion(const FileLook& a, const FileLook& b);

// A whole file, or why it could not be had.
struct FileBytes {
  ReadFailure failure = ReadFailure::kNone;
  std::string bytes;       // the whole file; empty unless ok()
  FileTime lastWrite = 0;  // the file's last-write time, the same before and after the read; 0 unless ok()

  bool ok() const { return failure == ReadFailure::kNone; }
};

// The failure in a few words, for messages ("no such file").
std::string_view DescribeReadFailure(ReadFailure failure);

// The longest module path the plug-in can have, in characters (UTF-16 code
// units): the system hands it over in an area of 260, its zero included.
inline constexpr std::size_t kModulePathMax = 259;

// The most bytes one system read of ReadFile asks for.
inline constexpr std::size_t kReadPiece = std::size_t{64} << 10;

// One system read of a piece of an open file into `into` (room for `wanted`
// bytes), given the time left to the read's limit (nothing: no limit).
// Returns the bytes read (0 at the end of the file), or the failure.
struct PieceRead {
  ReadFailure failure = ReadFailure::kNone;
  std::size_t got = 0;
};
using ReadPiece = std::function<PieceRead(char* into, std::size_t wanted,
                                          std::optional<std::chrono::milliseconds> timeLeft)>;

// How long a read has taken so far.
using Elapsed = std::function<std::chrono::milliseconds()>;

// The one way a file of the size `seen` gives is read, on every platform:
// a piece at a time, at most kReadPiece bytes, into a buffer that grows with
// what has come (nothing of the file's size is allocated up front, so a
// large file costs only what is read before the limit). Before each piece
// the time is looked at: past timeLimit the read is abandoned (kTooSlow), and
// each piece is given the time that is left. One byte more than the size is
// asked for, so that a file that grew shows. kChanged when the bytes read
// differ from the size; kFailed when a piece fails or the bytes cannot be
// held. The caller opens and closes the file and compares the looks.
FileBytes ReadInPieces(uint64_t size, const ReadPiece& readPiece, const Elapsed& elapsed,
                       std::optional<std::chrono::milliseconds> timeLimit);

// The profile service reads a text value into an area of this many bytes,
// its terminating zero included: a value read is at most 255 bytes long.
inline constexpr std::size_t kProfileValueMax = 256;

class Platform {
 public:
  virtual ~Platform() = default;

  // The full path of the loaded library identified by module, at most
  // kModulePathMax characters. Nothing when it cannot be obtained or is
  // longer (a path cut short names another file).
  virtual std::optional<std::string> ModulePath(void* module) = 0;

  // Whether an entry (file or folder) of exactly this name exists. Holds
  // nothing open once it has answered.
  virtual EntryState TestEntry(const std::string& path) = 0;

  // What the file system says of the file at path (size, last-write time),
  // asked by name: the file is not opened, so an editor that saves over it
  // meanwhile is never refused.
  virtual FileLook LookAtFile(const std::string& path) = 0;

  // The whole file's bytes, unchanged (no line-end translation), provided it
  // is still the version `seen` (a look at it taken just before) describes,
  // or why not. A partial file is never handed out: a read that fails
  // part-way, or one that overlaps a change of the file (a look after the
  // read is not the same version as `seen`, or the bytes read differ from
  // its size), gives a failure. The file is open only during the call, and
  // others may read, write, delete and rename it meanwhile.
  //
  // With a time limit, a read still going when the limit has passed is
  // abandoned (kTooSlow), see ReadInPieces. Where the system can cancel a
  // read in progress, the call returns within the limit, give or take the
  // open, a look and the cancellation; where it cannot, it returns one
  // piece's read after the limit at most.
  virtual FileBytes ReadFile(const std::string& path, const FileLook& seen,
                             std::optional<std::chrono::milliseconds> timeLimit) = 0;
  // Looks, then reads without a time limit.
  FileBytes ReadFile(const std::string& path);

  // The system clock, in the file system's terms.
  virtual FileTime SystemTime() = 0;

  // Waits this long; the calling thread does nothing meanwhile.
  virtual void Sleep(std::chrono::milliseconds duration) = 0;

  // Profile (INI) store. Reads return the default when the file, the section
  // or the key is missing. ReadProfileString returns at most
  // kProfileValueMax - 1 bytes. A write adds or replaces the key, creating file and
  // section as needed, and says whether it was carried out; one that was not
  // damages nothing.
  virtual int32_t ReadProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                                 const std::string& path) = 0;
  virtual std::string ReadProfileString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue, const std::string& path) = 0;
  virtual bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                                  const std::string& path) = 0;

  // Removes the file at path, if there is one; failures are silent.
  virtual void RemoveFile(const std::string& path) = 0;

  // Places text on the system clipboard as plain 8-bit text, replacing what
  // was there. Failures are silent.
  virtual void CopyTextToClipboard(std::string_view text) = 0;
};

// The implementation this build links.
Platform& DefaultPlatform();

}  // namespace meter
