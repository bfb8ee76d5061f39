#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "meter/c_text.h"
#include "tools/meterctl/system.h"

namespace meterctl {

std::string AbsolutePath(const std::string& path) { return path; }

namespace {

std::string Reason(int code) { return std::strerror(code); }

// The file path names, through any symbolic links: the one to replace, so
// that a link stays a link. Nothing, with the reason, for a link loop.
std::optional<std::string> ThroughLinks(const std::string& path, std::string& reason) {
  std::string file = path;
  for (int links = 0; links < 40; ++links) {
    struct stat status {};
    if (lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return file;
    std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = readlink(file.c_str(), target.data(), target.size());
    if (length < 0) {
      reason = Reason(errno);
      return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    const std::size_t slash = file.rfind('/');
    file = target.starts_with('/') || slash == std::string::npos ? target : file.substr(0, slash + 1) + target;
  }
  reason = Reason(ELOOP);
  return std::nullopt;
}

// Writes into a temporary file beside the target, or, without a temporary
// name, straight into a device or pipe.
class PosixWholeFile : public WholeFileWriter {
 public:
  PosixWholeFile(std::string shown, std::string temporary, int fd)
      : shown_(std::move(shown)), temporary_(std::move(temporary)), fd_(fd) {}
  PosixWholeFile(const PosixWholeFile&) = delete;
  PosixWholeFile& operator=(const PosixWholeFile&) = delete;
  ~PosixWholeFile() override {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
  }

  void SetTarget(std::string target) { target_ = std::move(target); }

  bool Write(std::string_view bytes, std::string& error) override {
    if (fd_ < 0) return Failed("the write failed", error);
    while (!bytes.empty()) {
      const ssize_t written = write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return Failed(written < 0 ? Reason(errno) : "the system wrote nothing", error);
      const auto count = static_cast<std::size_t>(written);
      size_ += count;
      bytes.remove_prefix(count);
    }
    return true;
  }

  bool Commit(std::string& error) override {
    if (fd_ < 0) return Failed("the write failed", error);
    if (temporary_.empty()) {
      const int fd = fd_;
      fd_ = -1;
      if (close(fd) != 0) return Failed(Reason(errno), error);
      committed_ = true;
      return true;
    }
    struct stat status {};
    if (fstat(fd_, &status) != 0) return Failed(Reason(errno), error);
    if (static_cast<std::uintmax_t>(status.st_size) != size_) {
      return Failed(
          "the file holds " + std::to_string(status.st_size) + " bytes, not the " + std::to_string(size_) + " written",
          error);
    }
    if (fsync(fd_) != 0) return Failed(Reason(errno), error);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return Failed(Reason(errno), error);
    if (rename(temporary_.c_str(), target_.c_str()) != 0) return Failed(Reason(errno), error);
    committed_ = true;
    // The rename itself reaches the disk with the folder's own flush. The
    // file is in place whatever this gives, so a failure here is no failure
    // of the write.
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
      fsync(folderFd);
      close(folderFd);
    }
    return true;
  }

 private:
  bool Failed(const std::string& reason, std::string& error) {
    error = "cannot write " + shown_ + ": " + reason;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return false;
  }

  std::string shown_;
  std::string target_;
  std::string temporary_;
  int fd_;
  std::uintmax_t size_ = 0;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<WholeFileWriter> StartWholeFile(const std::string& path, std::string& error) {
  // A file-size limit then fails the write with EFBIG, which is told and
  // cleaned up, instead of killing meterctl with the temporary file left.
  std::signal(SIGXFSZ, SIG_IGN);
  const auto fail = [&](const std::string& reason) {
    error = "cannot write " + path + ": " + reason;
    return nullptr;
  };
  struct stat original {};
  const bool exists = stat(path.c_str(), &original) == 0;
  if (!exists && errno != ENOENT) return fail(Reason(errno));
  if (exists && S_ISDIR(original.st_mode)) return fail(Reason(EISDIR));
  if (exists && !S_ISREG(original.st_mode)) {
    // A device or a pipe (/dev/stdout, /dev/null) cannot be replaced, and
    // holds no file to keep: it takes the bytes as they come.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail(Reason(errno));
    return std::make_unique<PosixWholeFile>(path, "", fd);
  }
  // A file nobody may write is one its owner protects, even from root.
  if (exists && (access(path.c_str(), W_OK) != 0 || (original.st_mode & 0222) == 0)) return fail("it is read-only");
  std::string reason;
  const std::optional<std::string> target = ThroughLinks(path, reason);
  if (!target) return fail(reason);
  const std::size_t slash = target->rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target->substr(0, slash + 1);
  const std::string name = target->substr(folder.size());
  static unsigned attempt = 0;
  std::string temporary;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temporary = folder + "." + name + ".meterctl-" + std::to_string(getpid()) + "-" + std::to_string(attempt++);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail("cannot create a file in its folder (" + Reason(errno) + ")");
  auto writer = std::make_unique<PosixWholeFile>(path, temporary, fd);
  writer->SetTarget(*target);
  if (exists) {
    // Owner and group as they were where the system allows it (a user may
    // not give a file away); the permissions always.
    if (fchown(fd, original.st_uid, original.st_gid) != 0) {
      // Kept as this user's file.
    }
    if (fchmod(fd, original.st_mode & 07777) != 0) return fail(Reason(errno));
  }
  return writer;
}

std::string TemporaryFile(std::string_view name) {
  const char* const variable = std::getenv("TMPDIR");
  std::string folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + (folder.back() == '/' ? "" : "/") + std::string(name);
}

bool PathExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

namespace {

// The program of this name in the first folder of PATH that holds it as an
// executable file (an empty folder in PATH is the current one, as for the
// shell).
std::optional<std::string> FindOnPath(std::string_view name) {
  const char* const variable = std::getenv("PATH");
  std::string_view folders = variable != nullptr ? variable : "";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    const std::string candidate = (folder.empty() ? "." : std::string(folder)) + "/" + std::string(name);
    struct stat status {};
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace

Opening OpenInBrowser(const std::string& path, std::string& error) {
  const std::optional<std::string> opener = FindOnPath("xdg-open");
  if (!opener) return Opening::kNoOpener;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_init(&actions);
  // A session of its own: the browser it starts is not ended with the
  // terminal; and no input from it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string program = *opener;
  std::string argument = path;
  char* const argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  const int code = posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (code != 0) {
    error = "cannot start " + program + ": " + Reason(code);
    return Opening::kFailed;
  }
  return Opening::kOpened;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

std::optional<uint64_t> LinkCount(const std::string& path) {
  std::error_code error;
  const std::uintmax_t count = std::filesystem::hard_link_count(path, error);
  if (error) return std::nullopt;
  return static_cast<uint64_t>(count);
}

std::optional<std::string> FindBesideIgnoringCase(const std::string& besidePath,
                                                  const std::vector<std::string>& parts) {
  const std::size_t slash = besidePath.rfind('/');
  std::string path = slash == std::string::npos ? "" : besidePath.substr(0, slash + 1);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::error_code error;
    std::string found;
    if (part == "." || part == ".." || std::filesystem::exists(path + part, error)) {
      found = part;
    } else {
      std::filesystem::directory_iterator entry(path.empty() ? "." : path, error);
      for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (meter::EqualsIgnoringCase(name, part) && (found.empty() || name < found)) found = name;
      }
    }
    if (found.empty()) return std::nullopt;
    path += found;
    if (i + 1 < parts.size()) path += '/';
  }
  return path;
}

std::optional<std::string> DecodeCodePage932(std::string_view text) {
  const iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // A character of code page 932 takes at most three bytes in UTF-8.
  std::string decoded(text.size() * 3, '\0');
  char* in = const_cast<char*>(text.data());  // iconv does not write through it
  std::size_t inLeft = text.size();
  char* out = decoded.data();
  std::size_t outLeft = decoded.size();
  const std::size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  decoded.resize(decoded.size() - outLeft);
  return decoded;
}

std::optional<std::string> ReadClipboardText(std::string& error) {
  error = "meterctl reads the clipboard on Windows only";
  return std::nullopt;
}

std::unique_ptr<FrameTarget> OpenPluginDll(const std::string& /*path*/, std::string& /*absolutePath*/,
                                           std::string& error) {
  error = "loading the plug-in DLL needs Windows (or wine); without --plugin the core runs directly";
  return nullptr;
}

}  // namespace meterctl
