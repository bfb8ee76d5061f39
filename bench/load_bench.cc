#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "bench/alloc_counter.h"
#include "bench/bench_data.h"
#include "bench/reference.h"
#include "files/table_file.h"
#include "platform/portable/portable_platform.h"
#include "plugin/plugin.h"

namespace {

std::filesystem::path DataFolder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / "meter_bench";
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// A table file of about `bytes` bytes; keys ascending or shuffled.
std::string TableFile(std::size_t bytes, bool shuffled) {
  const std::string name = std::string(shuffled ? "shuffled_" : "ascending_") + std::to_string(bytes) + ".csv";
  const auto path = DataFolder() / name;
  if (std::filesystem::exists(path)) return path.string();
  const std::size_t lines = bytes / 24;
  auto points = bench::MakePoints(lines, 11);
  if (shuffled) std::shuffle(points.begin(), points.end(), std::mt19937_64(5));
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  std::fprintf(file, "# input,panel\r\n");
  for (const auto& [key, value] : points) std::fprintf(file, "%.6f,%.3f\r\n", key, value);
  std::fclose(file);
  return path.string();
}

constexpr std::size_t kBigTable = 50u << 20;

// A platform whose reads are never abandoned for taking too long: a memory
// budget must not be met because a read on a busy machine gave up.
void NeverTooSlow(meter::PortablePlatform& platform) {
  platform.SetReadClock([] { return std::chrono::milliseconds(0); });
}

void BM_LoadTable(benchmark::State& state) {
  const std::string path = TableFile(kBigTable, state.range(0) != 0);
  state.SetLabel(state.range(0) != 0 ? "shuffled" : "ascending");
  meter::PortablePlatform platform;
  for (auto _ : state) {
    meter::CalibrationTable table;
    meter::LoadTable(platform, path, table, meter::kAsItIs);
    benchmark::DoNotOptimize(table.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_NaiveLoadTable(benchmark::State& state) {
  const std::string path = TableFile(kBigTable, state.range(0) != 0);
  state.SetLabel(state.range(0) != 0 ? "shuffled" : "ascending");
  for (auto _ : state) {
    std::map<double, double> table;
    bench::NaiveLoadTable(path, table);
    benchmark::DoNotOptimize(table.size());
  }
}

void BM_ReadAndCountLines(benchmark::State& state) {
  const std::string path = TableFile(kBigTable, state.range(0) != 0);
  state.SetLabel(state.range(0) != 0 ? "shuffled" : "ascending");
  for (auto _ : state) benchmark::DoNotOptimize(bench::ReadAndCountLines(path));
}

BENCHMARK(BM_LoadTable)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveLoadTable)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadAndCountLines)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Heap held by a loaded table, per point.
void BM_TableMemory(benchmark::State& state) {
  const auto points = static_cast<std::size_t>(state.range(0));
  const std::string path = TableFile(points * 24, true);
  double bytesPerPoint = 0;
  meter::PortablePlatform platform;
  NeverTooSlow(platform);
  for (auto _ : state) {
    const auto before = bench::ReadHeapCounters();
    meter::CalibrationTable table;
    meter::LoadTable(platform, path, table, meter::kAsItIs);
    const auto after = bench::ReadHeapCounters();
    bytesPerPoint = static_cast<double>(after.liveBytes - before.liveBytes) / static_cast<double>(table.size());
  }
  state.counters["heap_bytes_per_point"] = bytesPerPoint;
}
BENCHMARK(BM_TableMemory)->Arg(1000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Files whose load must cost memory and time by their points, not by their
// text: comments only, shuffled points, one line of cells for one key, and
// the same size of line holding one number (the time yardstick for the
// line of cells).
enum class LoadFile { kComments, kShuffledPoints, kLineOfCells, kLineOfOneNumber };
constexpr std::size_t kLoadFileBytes = 64u << 20;

std::string LoadFilePath(LoadFile kind) {
  if (kind == LoadFile::kShuffledPoints) return TableFile(kLoadFileBytes, true);
  const char* const names[] = {"comments.csv", "", "line_of_cells.csv", "line_of_one_number.csv"};
  const auto path = DataFolder() / names[static_cast<int>(kind)];
  if (std::filesystem::exists(path)) return path.string();
  std::string text;
  text.reserve(kLoadFileBytes + 64);
  switch (kind) {
    case LoadFile::kComments:
      while (text.size() < kLoadFileBytes) text += "# a comment line of about sixty bytes, as authors write them\r\n";
      break;
    case LoadFile::kLineOfCells:
      text = "2";
      while (text.size() < kLoadFileBytes) text += ",1";
      break;
    case LoadFile::kLineOfOneNumber:
      text = "2,";
      text.resize(kLoadFileBytes, '1');
      break;
    case LoadFile::kShuffledPoints: break;
  }
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return path.string();
}

double LoadBudget(double fileBytes, double points) {
  return std::max(2.0 * fileBytes, fileBytes + 2.0 * 16.0 * points) + (1 << 20);
}

// The most heap a load of the file needs beyond what was live before it,
// and its budget, 1 MiB and the larger of: twice the file's size (the read's
// buffer grows with what has come, and moves once more to hold the whole
// file), and the file's size and twice the final size of the points read
// (16 bytes a point).
void BM_LoadPeakMemory(benchmark::State& state) {
  const auto kind = static_cast<LoadFile>(state.range(0));
  const std::string path = LoadFilePath(kind);
  const char* const labels[] = {"comments", "shuffled points", "one line of cells", "one line, one number"};
  state.SetLabel(labels[state.range(0)]);
  meter::PortablePlatform platform;
  NeverTooSlow(platform);
  int64_t peak = 0;
  std::size_t points = 0;
  for (auto _ : state) {
    meter::CalibrationTable table;
    const int64_t before = bench::ReadHeapCounters().liveBytes;
    bench::ResetHeapPeak();
    meter::LoadTable(platform, path, table, meter::kAsItIs);
    peak = bench::ReadHeapCounters().peakBytes - before;
    // The points read are those the walk keeps, one per line that gives a
    // value; for these files, every key is on one line only.
    points = table.size();
  }
  const auto fileBytes = static_cast<double>(std::filesystem::file_size(path));
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["budget_bytes"] = LoadBudget(fileBytes, static_cast<double>(points));
  state.counters["file_bytes"] = fileBytes;
}
BENCHMARK(BM_LoadPeakMemory)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

// The most heap a thread start needs beyond what was live before it: the
// table in force is copied, and the file read is merged into the copy. Its
// budget is the load's (see LoadBudget) and twice
// the table in force (16 bytes a point): the copy, and the merged table
// while it replaces the copy. Tables of 0.3 and 2.8 million shuffled points
// read again unchanged, and 2.8 million in force when 64 MB of comments are
// read, where the copy alone goes past the load's budget.
void BM_ThreadStartPeakMemory(benchmark::State& state) {
  const std::string shuffled = TableFile(kLoadFileBytes, true);
  const std::string inForce = state.range(0) == 0 ? TableFile(7u << 20, true) : shuffled;
  const std::string read = state.range(0) == 2 ? LoadFilePath(LoadFile::kComments) : inForce;
  const auto libraryFor = [](const std::string& table) { return table.substr(0, table.size() - 4) + ".dll"; };
  meter::PortablePlatform platform;
  NeverTooSlow(platform);
  // An hour ahead: the file has settled, however new.
  const meter::FileTime later = platform.SystemTime() + 3600 * meter::kFileTimeTicksPerSecond;
  platform.SetSystemClock([later] { return later; });
  platform.SetModulePath(libraryFor(inForce));
  meter::InitDefaults(platform);
  meter::AttachPlugin(platform, nullptr, meter::kProcessAttach);
  const auto pointsInForce = static_cast<double>(meter::CurrentConfig().table.size());
  platform.SetModulePath(libraryFor(read));
  int64_t peak = 0;
  for (auto _ : state) {
    const int64_t before = bench::ReadHeapCounters().liveBytes;
    bench::ResetHeapPeak();
    meter::AttachPlugin(platform, nullptr, meter::kThreadAttach);
    peak = bench::ReadHeapCounters().peakBytes - before;
  }
  // For these files every key is on one line only, and those read again are
  // the ones in force.
  const double pointsRead = read == inForce ? pointsInForce : 0.0;
  const auto fileBytes = static_cast<double>(std::filesystem::file_size(read));
  state.SetLabel(std::to_string(static_cast<long long>(pointsInForce)) + " points in force, " +
                 std::to_string(static_cast<long long>(pointsRead)) + " read");
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["load_budget_bytes"] = LoadBudget(fileBytes, pointsRead);
  state.counters["budget_bytes"] = LoadBudget(fileBytes, pointsRead) + 2.0 * 16.0 * pointsInForce;
  meter::InitDefaults(platform);  // the table goes
}
BENCHMARK(BM_ThreadStartPeakMemory)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The time of the same loads (the line of cells against the line of one
// number of the same size: linear in the text, whatever it holds).
void BM_LoadFile(benchmark::State& state) {
  const std::string path = LoadFilePath(static_cast<LoadFile>(state.range(0)));
  meter::PortablePlatform platform;
  for (auto _ : state) {
    meter::CalibrationTable table;
    meter::LoadTable(platform, path, table, meter::kAsItIs);
    benchmark::DoNotOptimize(table.size());
  }
}
BENCHMARK(BM_LoadFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The library's attach work on a 100-point table and a settings file.
struct Installation {
  meter::PortablePlatform platform;
  std::string table;
  std::string settings;
  Installation() {
    const auto folder = DataFolder() / "installed";
    std::filesystem::create_directories(folder);
    platform.SetModulePath((folder / "meter.dll").string());
    table = (folder / "meter.csv").string();
    settings = (folder / "meter.ini").string();
    // Like a real instrument's table: marks of the scale and the panel
    // values found for them, a comment line on top.
    std::FILE* file = std::fopen(table.c_str(), "wb");
    std::fputs("# speed (km/h), panel value\r\n", file);
    for (int mark = 0; mark < 100; ++mark) std::fprintf(file, "%d,%d\r\n", mark * 2, mark * 3 + mark * mark / 40);
    std::fclose(file);
    file = std::fopen(settings.c_str(), "wb");
    std::fputs("[DATA]\r\ndevelop          =0\r\nOutputPanel      =20\r\nInputData        =SPEED\r\n", file);
    std::fclose(file);
  }
};

void BM_AttachPlugin(benchmark::State& state) {
  static Installation installation;
  meter::InitDefaults(installation.platform);
  for (auto _ : state) meter::AttachPlugin(installation.platform, nullptr, meter::kThreadAttach);
}

void BM_ReadBothFiles(benchmark::State& state) {
  static Installation installation;
  for (auto _ : state) {
    benchmark::DoNotOptimize(installation.platform.ReadFile(installation.table).bytes);
    benchmark::DoNotOptimize(installation.platform.ReadFile(installation.settings).bytes);
  }
}

BENCHMARK(BM_AttachPlugin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadBothFiles)->Unit(benchmark::kMicrosecond);

}  // namespace
