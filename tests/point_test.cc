/*
 * Tests for meterctl's point command and for the write guarantees it shares with plot, sweep and
 * replay. Each fixture test writes files into the folder_ that MeterctlFolderTest provides, runs a
 * command line through Run, and then checks the exit status, the exact stdout and stderr text, and
 * the bytes left on disk. The helpers do three jobs: Utf16 and BlackBmp build byte inputs,
 * OtherFiles finds files a run left behind, and RunWithFileSizeLimit runs meterctl in a forked
 * child under a file-size limit. HandSetValue is tested directly, with no folder.
 */
#include "tools/meterctl/point.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/meterctl_fixture.h"
#include "tests/process_memory.h"

namespace meter {
namespace {

using PointTest = MeterctlFolderTest;

// Where the change would move other points too, because a line takes the
// number read last as its key, nothing is written.
TEST_F(PointTest, RefusesAChangeThatMovesOtherPoints) {
  // One refused edit: the table text before the run and the INPUT and VALUE arguments.
  struct Case {
    std::string table;
    std::vector<std::string> point;
  };
  const Case cases[] = {
      {"5,7\n,100\n", {"5", "8"}},  // line 2's key is line 1's value
      {"0,1\n,5\n", {"0.5", "7"}},  // the new line would give line 2 its key
  };
  for (const Case& c : cases) {
    folder_.Write("t.csv", c.table);
    std::vector<std::string> args = {"point", "t.csv"};
    // The command line is point, the table, then the case's INPUT and VALUE.
    args.insert(args.end(), c.point.begin(), c.point.end());
    const MeterctlResult result = Run(args);
    // Status 2 is the refusal status that every failing run in these tests expects.
    EXPECT_EQ(result.status, 2) << c.table;
    EXPECT_NE(result.err.find("would change the table in more than this point"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing written"), std::string::npos) << result.err;
    // A refused edit must leave the table byte for byte as it was.
    EXPECT_EQ(folder_.Read("t.csv"), c.table);
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(PointTest, BadArguments) {
  folder_.Write("t.csv", "0,0\n");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Each error is matched as a prefix, so text that follows it (such as the system's reason after
  // "cannot read .: ") may vary.
  const Case cases[] = {
      {{"point", "t.csv"}, "meterctl: error: point: a table, INPUT and VALUE are needed\n"},
      {{"point", "t.csv", "1", "2", "3"}, "meterctl: error: point: a table, INPUT and VALUE are needed\n"},
      {{"point", "t.csv", "0x10", "2"}, "meterctl: error: point: INPUT: '0x10' is not a number"},
      {{"point", "t.csv", "1", "nan"}, "meterctl: error: point: VALUE: 'nan' is not a number"},
      {{"point", ".", "1", "2"}, "meterctl: error: cannot read .: "},
      // Here there is no clipboard to take VALUE from.
      {{"point", "t.csv", "1"},
       "meterctl: error: point: no VALUE given, and meterctl reads the clipboard on Windows only (give VALUE, or "
       "copy the hand-set value with key 0 in developer mode)\n"},
  };
  for (const Case& c : cases) {
    const MeterctlResult result = Run(c.args);
    EXPECT_EQ(result.status, 2) << c.error;
    EXPECT_EQ(result.err.substr(0, c.error.size()), c.error);
  }
  // None of the refused argument lists may have touched the table.
  EXPECT_EQ(folder_.Read("t.csv"), "0,0\n");
  // rfind(text, 0) == 0 tests that the help output starts with the usage line.
  EXPECT_EQ(Run({"point", "--help"}).out.rfind("usage: meterctl point TABLE.csv INPUT [VALUE]\n", 0), 0u);
}

// UTF-16 of the text, little or big endian, without a byte-order mark.
std::string Utf16(std::u16string_view text, bool bigEndian = false) {
  // Each UTF-16 code unit becomes two bytes. For example, u'0' (0x0030) gives "0\0" little endian
  // and "\0" then "0" big endian. A character outside the BMP arrives as two surrogate units and
  // is written as four bytes.
  std::string bytes;
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// A BMP of width x height pixels, 24 bits, all black: its header, then
// nothing but NUL bytes.
std::string BlackBmp(int width, int height) {
  // BMP rows are padded to a multiple of 4 bytes. Width 64 gives 192 bytes, already aligned, while
  // width 1 gives (3 + 3) / 4 * 4 = 4.
  const int row = (width * 3 + 3) / 4 * 4;
  // The 54 header bytes are the 14-byte file header plus the 40-byte info header, so 64 x 64 gives
  // 54 + 192 * 64 = 12342 bytes.
  const int size = 54 + row * height;
  std::string bytes = "BM";
  const auto put32 = [&bytes](int value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const auto put16 = [&bytes](int value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
  };
  // The fields follow in BMP order: file size, reserved, pixel offset, info-header size, width,
  // height, planes, bits per pixel, compression, image size, the two resolution fields, then the
  // two palette counts.
  put32(size);
  put32(0);
  put32(54);
  put32(40);
  put32(width);
  put32(height);
  put16(1);
  put16(24);
  put32(0);
  put32(row * height);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  // Padding with NUL bytes supplies the pixel data, and all-zero 24-bit pixels are black.
  bytes.resize(static_cast<std::size_t>(size), '\0');
  return bytes;
}

TEST_F(PointTest, RefusesFilesThatAreNoTextTableNamingWhatTheyAre) {
  struct Case {
    std::string bytes;
    std::string said;
  };
  // The same text is used as a UTF-16 table: a comment line holding non-ASCII characters, followed
  // by two CRLF data lines.
  const std::u16string japanese = u"# \u901F\u5EA6,\u76EE\u76DB\u308A\r\n0,0\r\n40,92\r\n";
  // The signatures are built with explicit lengths because most of them hold NUL bytes, which
  // would end a plain C string early.
  const Case cases[] = {
      {std::string("MZ\x90\0\x03\0\0\0", 8),
       "t.csv is a Windows program or DLL (it starts with the executable header MZ)"},
      {std::string("\x7F"
                   "ELF\x02\x01\x01\0",
                   8),
       "t.csv is a program (it starts with an ELF header)"},
      {std::string("PK\x03\x04\x14\0\0\0", 8), "t.csv is a ZIP archive"},
      {std::string("7z\xBC\xAF\x27\x1C\0\x04", 8), "t.csv is a 7z archive, not a table"},
      {std::string("Rar!\x1A\x07\x01\0", 8), "t.csv is a RAR archive, not a table"},
      {std::string("\x1F\x8B\x08\0\0\0\0\0", 8), "t.csv is a gzip archive, not a table"},
      {std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), "t.csv is a PNG image, not a table"},
      {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11), "t.csv is a JPEG image, not a table"},
      {std::string("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xFF\xFF\xFF!\xF9\x04\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02"
                   "\x02\x44\x01\0;",
                   43),
       "t.csv is a GIF image, not a table"},
      {BlackBmp(64, 64), "t.csv is a BMP image, not a table"},
      {std::string("0,0\n40,\0\0", 9), "t.csv holds NUL bytes (byte 8): it is a binary file, not a text table"},
      {"0,0\n\x01\x02", "t.csv holds the control byte 0x01 (byte 5): it is a binary file, not a text table"},
      {"\xFF\xFE" + Utf16(u"0,0\r\n"),
       "t.csv is UTF-16 text (\"Unicode\"), and the plug-in reads no UTF-16 table; save it as ANSI or UTF-8"},
      {"\xFE\xFF" + Utf16(japanese, true), "t.csv is UTF-16 text (\"Unicode\"), and the plug-in reads no UTF-16 table"},
      {Utf16(u"40,92\r\n"), "t.csv is UTF-16 text (\"Unicode\") without a byte-order mark, and the plug-in reads no"},
      {Utf16(japanese), "t.csv is UTF-16 text (\"Unicode\") without a byte-order mark"},
      {Utf16(japanese, true), "t.csv is UTF-16 text (\"Unicode\") without a byte-order mark"},
  };
  for (const Case& c : cases) {
    folder_.Write("t.csv", c.bytes);
    const MeterctlResult result = Run({"point", "t.csv", "40", "92"});
    EXPECT_EQ(result.status, 2) << c.said;
    // The message must start with the description given, and every refusal must also report that
    // nothing was written.
    EXPECT_EQ(result.err.rfind("meterctl: error: point: " + c.said, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("; nothing written"), std::string::npos) << result.err;
    // Each refused file must stay exactly as written, binary content included.
    EXPECT_EQ(folder_.Read("t.csv"), c.bytes) << c.said;
    EXPECT_EQ(result.out, "");
  }
  // Text after a 0x1A byte, which the plug-in does not read, is no reason;
  // nor is a first line that starts like a signature ("BM", "MZ") in a text
  // table, where it is a comment or a header.
  for (const std::string table : {"0,0\n\x1A"
                                  "junk",
                                  "BMW 40,92\n0,0\n", "MZ\n0,0\n"}) {
    // Each of these tables must be accepted and edited, showing that a trailing 0x1A or a
    // signature-like first line does not cause a refusal.
    folder_.Write("t.csv", table);
    EXPECT_EQ(Run({"point", "t.csv", "40", "93"}).status, 0) << table;
  }
}

// The file written takes the name's place: a table with another name (a
// hard link) keeps the old text under that name, and point says so.
TEST_F(PointTest, SaysWhenOtherNamesKeepTheOldTable) {
  folder_.Write("t.csv", "0,0\n100,200\n");
  // The hard link gives the table's data two names, so its link count is 2 when point runs.
  std::filesystem::create_hard_link(folder_.path() / "t.csv", folder_.path() / "other.csv");
  const MeterctlResult result = Run({"point", "t.csv", "40", "92"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The new point 40 lands between keys 0 and 100, in key order.
  EXPECT_EQ(folder_.Read("t.csv"), "0,0\n40,92\n100,200\n");
  // The other name still shows the old text, so point put a new file in place of t.csv rather than
  // rewriting the shared data.
  EXPECT_EQ(folder_.Read("other.csv"), "0,0\n100,200\n");
  EXPECT_NE(result.err.find("t.csv: warning: the table had 2 names (hard links): point wrote a new file under this "
                            "one, and the other name still holds the old table"),
            std::string::npos)
      << result.err;
  // With one name, nothing is said.
  const MeterctlResult again = Run({"point", "t.csv", "50", "95"});
  // After the first write, t.csv is the only name of its data again, so no warning about names may
  // appear.
  EXPECT_EQ(again.err.find("names"), std::string::npos) << again.err;
}

TEST_F(PointTest, MakesAMissingTableWithWindowsLineEnds) {
  const MeterctlResult result = Run({"point", "new.csv", "40", "92"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "new.csv:1: point (40, 92) added to a new table\n");
  // A table that did not exist is created with CRLF line ends.
  EXPECT_EQ(folder_.Read("new.csv"), "40,92\r\n");
  EXPECT_EQ(Run({"point", "new.csv", "0", "0"}).status, 0);
  // Key 0 is inserted before 40, and the new line keeps the CRLF ends the file already uses.
  EXPECT_EQ(folder_.Read("new.csv"), "0,0\r\n40,92\r\n");
}

// The files in the folder besides those named: what a write left behind.
std::vector<std::string> OtherFiles(const std::filesystem::path& folder, const std::vector<std::string>& named) {
  // The result is compared only against an empty list, so the unspecified order of
  // directory_iterator does not matter.
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(named.begin(), named.end(), name) == named.end()) others.push_back(name);
  }
  return others;
}

// Runs meterctl in a child process whose files may grow to limit bytes at
// most, as under a quota: a write beyond fails part-way with EFBIG.
MeterctlResult RunWithFileSizeLimit(const std::vector<std::string>& args, rlim_t limit) {
  int pipeFds[2];
  // A pipe carries the child's stderr text back; the child's stdout is dropped.
  if (pipe(pipeFds) != 0) return {-1, "", "no pipe"};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    // Both the soft and hard limits are set, so the child cannot raise the limit again.
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    std::ostringstream out;
    std::ostringstream err;
    const int status = meterctl::Run(args, out, err);
    const std::string said = err.str();
    // Exit status 99 marks a failure to send stderr through the pipe.
    if (write(pipeFds[1], said.data(), said.size()) < 0) _exit(99);
    // _exit leaves the forked copy of the test process without running its exit handlers.
    _exit(status);
  }
  // The parent closes its write end first; otherwise read below would never see end-of-file.
  close(pipeFds[1]);
  std::string err;
  char buffer[4096];
  // The loop reads until end-of-file, which comes once the child has exited and its write end is
  // closed.
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal is reported as 128 plus the signal number. out stays empty because
  // stdout was not sent back.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), "", err};
}

// A write that fails part-way leaves every file as it was, and no other.
TEST_F(PointTest, AWriteThatFailsPartWayLeavesTheFileAsItWas) {
  std::string table;
  // This builds 401 CRLF lines with keys 0, 2, ..., 800 and values 0, 7, ..., 2800.
  for (int i = 0; i <= 400; ++i) table += std::to_string(i * 2) + "," + std::to_string(i * 7) + "\r\n";
  std::string scenario = "speed\n";
  // The scenario has 400 inputs that cycle through 0 to 159.
  for (int i = 0; i < 400; ++i) scenario += std::to_string(i % 160) + "\n";
  folder_.Write("t.csv", table);
  folder_.Write("s.csv", scenario);
  folder_.Write("m.ini", "[DATA]\nOutputPanel=20\nInputData=SPEED\n");
  const std::string before = "the output of an earlier run\n";
  struct Case {
    std::vector<std::string> args;
    std::string file;  // the file written
  };
  // Point 1,5 inserts between keys 0 and 2, near the start; point 802,2893 appends after the last
  // key, 800.
  const Case cases[] = {
      {{"point", "t.csv", "1", "5"}, "t.csv"},
      {{"point", "t.csv", "802", "2893"}, "t.csv"},
      {{"plot", "t.csv", "-o", "out.svg"}, "out.svg"},
      {{"sweep", "t.csv", "--from", "0", "--to", "800", "--step", "1", "-o", "out.csv"}, "out.csv"},
      {{"replay", "s.csv", "--table", "t.csv", "--settings", "m.ini", "-o", "out.csv"}, "out.csv"},
  };
  for (const Case& c : cases) {
    // Output files are first given old text, so the test can tell whether a failed run kept it.
    if (c.file != "t.csv") folder_.Write(c.file, before);
    const std::string original = folder_.Read(c.file);
    // The limit is half the table's size, so rewriting t.csv in full cannot fit under it.
    const MeterctlResult result = RunWithFileSizeLimit(c.args, table.size() / 2);
    EXPECT_EQ(result.status, 2) << c.args[0];
    EXPECT_NE(result.err.find("meterctl: error: cannot write " + c.file + ": File too large\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(folder_.Read(c.file), original) << c.args[0];
    // A failed write may leave no partial or temporary file behind in the folder.
    EXPECT_EQ(OtherFiles(folder_.path(), {"t.csv", "s.csv", "m.ini", "out.svg", "out.csv"}), std::vector<std::string>{})
        << c.args[0];
    // Without the limit the same command writes the file.
    EXPECT_EQ(Run(c.args).status, 0) << c.args[0];
    EXPECT_NE(folder_.Read(c.file), original) << c.args[0];
    // t.csv is restored, since a point case that succeeded has just changed it.
    folder_.Write("t.csv", table);
  }
}

TEST_F(PointTest, AFileThatMayNotBeReplacedStaysAsItWas) {
  const std::string table = "0,0\n100,200\n";
  // Root passes permission checks: a file without write permission for
  // anyone, a path under a regular file and an immutable folder stop it too.
  std::filesystem::create_directory(folder_.path() / "locked");
  std::ofstream(folder_.path() / "locked" / "t.csv") << table;
  // chattr can fail, for example without root or on a file system without the immutable flag; the
  // locked-folder cases are added only when it succeeded.
  const bool immutable = std::system(("chattr +i '" + folder_.Path("locked") + "' 2>/dev/null").c_str()) == 0;
  folder_.Write("ro.csv", table);
  chmod(folder_.Path("ro.csv").c_str(), 0444);
  folder_.Write("ro.svg", table);
  chmod(folder_.Path("ro.svg").c_str(), 0444);
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string reason;
  };
  // An empty file field means there is no existing file whose content can be checked.
  std::vector<Case> cases = {
      {{"point", "ro.csv", "40", "92"}, "ro.csv", "cannot write ro.csv: it is read-only"},
      {{"plot", "ro.csv", "-o", "ro.svg"}, "ro.svg", "cannot write ro.svg: it is read-only"},
      {{"plot", "ro.csv", "-o", "ro.csv/out.svg"}, "", "Not a directory"},
      {{"point", "ro.csv/t.csv", "40", "92"}, "", "cannot write ro.csv/t.csv: Not a directory"},
  };
  if (immutable) {
    cases.push_back({{"point", "locked/t.csv", "40", "92"}, "locked/t.csv", "cannot create a file in its folder"});
    cases.push_back({{"plot", "locked/t.csv", "-o", "locked/out.svg"}, "", "cannot create a file in its folder"});
  }
  for (const Case& c : cases) {
    const MeterctlResult result = Run(c.args);
    EXPECT_EQ(result.status, 2) << c.args[1];
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    if (!c.file.empty()) {
      EXPECT_EQ(folder_.Read(c.file), table) << c.file;
    }
  }
  EXPECT_EQ(OtherFiles(folder_.path(), {"ro.csv", "ro.svg", "locked"}), std::vector<std::string>{});
  if (immutable) {
    // The immutable flag is cleared so the folder can be changed again.
    EXPECT_EQ(std::system(("chattr -i '" + folder_.Path("locked") + "'").c_str()), 0);
  } else {
    std::cerr << "chattr +i not available: the read-only folder is not tried\n";
  }
  // The refused runs inside locked may have left no file there.
  EXPECT_EQ(OtherFiles(folder_.path() / "locked", {"t.csv"}), std::vector<std::string>{});
}

TEST_F(PointTest, KeepsPermissionsAndLinks) {
  std::filesystem::create_directory(folder_.path() / "real");
  folder_.Write("real/t.csv", "0,0\n100,200\n");
  chmod(folder_.Path("real/t.csv").c_str(), 0640);
  // The link's relative target is resolved from the link's own folder, where real/t.csv exists.
  std::filesystem::create_symlink("real/t.csv", folder_.path() / "link.csv");
  const MeterctlResult result = Run({"point", "link.csv", "40", "92"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The name given stays a symlink, so the new text went to the file it points to.
  EXPECT_TRUE(std::filesystem::is_symlink(folder_.path() / "link.csv"));
  EXPECT_EQ(folder_.Read("real/t.csv"), "0,0\n40,92\n100,200\n");
  struct stat status {};
  ASSERT_EQ(stat(folder_.Path("real/t.csv").c_str(), &status), 0);
  // The replaced file keeps its 0640 mode instead of taking a new file's default.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(OtherFiles(folder_.path() / "real", {"t.csv"}), std::vector<std::string>{});
  // A new output file gets the permissions the umask leaves.
  const mode_t mask = umask(022);
  EXPECT_EQ(Run({"plot", "link.csv", "-o", "curve.svg"}).status, 0);
  // The earlier umask is restored so later tests see the process as they found it.
  umask(mask);
  ASSERT_EQ(stat(folder_.Path("curve.svg").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  // A device is written straight: there is no file to replace.
  EXPECT_EQ(Run({"sweep", "link.csv", "--from", "0", "--to", "1", "--step", "1", "-o", "/dev/null"}).status, 0);
  ASSERT_EQ(stat("/dev/null", &status), 0);
  // /dev/null is still a character device, not a regular file put in its place.
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// point holds the file's text and little more, as the plug-in's load does:
// it writes the new file from pieces of the old text and keeps no
// per-line record.
TEST_F(PointTest, MemoryFollowsTheFile) {
  // The test is skipped when kMemoryIsMeasurable is false.
  if (!kMemoryIsMeasurable) GTEST_SKIP() << "memory is measured without a sanitizer";
  constexpr int kLines = 1'000'000;
  std::string table;
  // Each line reads "i,i%1000 # mark", with a trailing comment, across a million lines.
  for (int i = 0; i < kLines; ++i) table += std::to_string(i) + "," + std::to_string(i % 1000) + " # mark\n";
  const std::size_t size = table.size();
  folder_.Write("big.csv", table);
  // The test's own copy of the text is freed before the run is measured.
  table.clear();
  table.shrink_to_fit();
  const std::size_t before = ProcessPeakBytes("VmHWM");
  const MeterctlResult result = Run({"point", "big.csv", "500000.5", "7"});
  const std::size_t growth = ProcessPeakBytes("VmHWM") - before;
  EXPECT_EQ(result.status, 0) << result.err;
  // Peak resident growth may be at most the file size plus a quarter of it, plus 4 MiB.
  EXPECT_LE(growth, size + size / 4 + (std::size_t{4} << 20))
      << "resident memory grew by " << growth << " for a file of " << size;
}

TEST(HandSetValueTest, TakesTheWholeNumberThePluginCopiesAndNothingElse) {
  struct Case {
    std::string clipboard;
    std::optional<int32_t> expected;
  };
  // -2147483647 - 1 spells INT32_MIN, because the literal 2147483648 does not fit in int.
  // Surrounding whitespace is accepted; a leading +, fractions, exponents, inner spaces, hex,
  // overflow and non-ASCII digits are not.
  const Case cases[] = {
      {"92", 92},
      {"-898", -898},
      {"0", 0},
      {"-2147483648", -2147483647 - 1},
      {"2147483647", 2147483647},
      {" 92\r\n", 92},
      {"2147483648", std::nullopt},
      {"+5", std::nullopt},
      {"5.0", std::nullopt},
      {"1e3", std::nullopt},
      {"9 2", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"0x10", std::nullopt},
      {"40,92", std::nullopt},
      {"\xEF\xBC\x99\xEF\xBC\x92", std::nullopt},  // full-width digits
  };
  // HandSetValue returns an empty optional for every refused text.
  for (const Case& c : cases) EXPECT_EQ(meterctl::HandSetValue(c.clipboard), c.expected) << c.clipboard;
}

}  // namespace
}  // namespace meter
