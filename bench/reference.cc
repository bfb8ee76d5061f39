/*
 * Holds the straightforward yardsticks the benchmarks time the meter's code against. They are
 * curve interpolation over a std::map, input selection that searches the keyword text on each
 * call, a stream-and-map table loader, and the floor of reading a file and counting its line ends.
 */
#include "bench/reference.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace bench {

double MapCurve(const std::map<double, double>& table, double x) {
  std::map<double, double>::const_iterator lower, upper;
  // Below the first key the line through the first two points is extended, and at or above the
  // last key the line through the last two; the table needs at least two entries.
  if (table.begin()->first > x) {
    lower = table.begin();
    upper = std::next(lower);
  } else if (x >= std::prev(table.end())->first) {
    upper = std::prev(table.end());
    lower = std::prev(upper);
  } else if (std::isnan(x)) {
    return x;
  } else {
    upper = table.upper_bound(x);
    lower = std::prev(upper);
  }
  // For points (0,10) and (2,30) at x = 1: ((10-30)*(1-2))/(0-2)+30 = 20/(-2)+30 = 20.
  return ((lower->second - upper->second) * (x - upper->first)) / (lower->first - upper->first) + upper->second;
}

double SelectInputEveryFrame(const char* inputData, const meter::VehicleState& vehicle, const int32_t* panel,
                             const int32_t* sound, double last) {
  // AMABS is tested before AM because strstr also finds AM inside AMABS.
  if (std::strstr(inputData, "SPEED")) return std::fabs(vehicle.speed);
  if (std::strstr(inputData, "AMABS")) return std::fabs(vehicle.current);
  if (std::strstr(inputData, "AM")) return vehicle.current;
  if (std::strstr(inputData, "BC")) return vehicle.brakeCylinder;
  if (std::strstr(inputData, "BP")) return vehicle.brakePipe;
  if (std::strstr(inputData, "ER")) return vehicle.equalisingReservoir;
  if (std::strstr(inputData, "MR")) return vehicle.mainReservoir;
  const bool isPanel = std::strstr(inputData, "PANEL") != nullptr;
  if (isPanel || std::strstr(inputData, "SOUND")) {
    char* end = nullptr;
    // The entry number is read after the first five characters, so PANEL12 gives 12.
    const long entry = std::strtol(inputData + 5, &end, 10);
    // No digits, or an entry outside 0 to 255, keeps the last value.
    if (end == inputData + 5 || entry < 0 || entry > 255) return last;
    return isPanel ? panel[entry] : sound[entry];
  }
  return last;
}

void NaiveLoadTable(const std::string& path, std::map<double, double>& table) {
  std::ifstream file(path);
  std::string line;
  double number = 0;
  double key = 0;
  while (std::getline(file, line)) {
    std::stringstream cells(line);
    std::string cell;
    for (int i = 0; std::getline(cells, cell, ','); ++i) {
      // A cell starting with '#', 'b' or 'B' ends the line.
      if (!cell.empty() && (cell[0] == '#' || cell[0] == 'b' || cell[0] == 'B')) break;
      // A blank cell keeps the previous number.
      if (cell.find_first_not_of(" \t\r\n\v\f") != std::string::npos) number = std::strtod(cell.c_str(), nullptr);
      // The first cell is the key, and each later non-empty cell overwrites that key's value, so
      // for 3,5,7 the table holds 3 → 7.
      if (i == 0) {
        key = number;
      } else if (!cell.empty()) {
        table[key] = number;
      }
    }
  }
}

std::size_t ReadAndCountLines(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::rewind(file);
  std::vector<char> bytes(static_cast<std::size_t>(size));
  const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  std::size_t lines = 0;
  const char* at = bytes.data();
  const char* end = bytes.data() + read;
  // Counts '\n' bytes, so a last line without a line end is not counted.
  while (const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
    ++lines;
    at = static_cast<const char*>(lf) + 1;
  }
  return lines;
}

}  // namespace bench
