#pragma once

// Yardsticks: what a straightforward implementation of the same work costs.
// They live only in the benchmark.

#include <map>
#include <string>

#include "meter/host_records.h"

namespace bench {

// The curve over an ordered node-based map, found with upper_bound.
double MapCurve(const std::map<double, double>& table, double x);

// A per-frame update that searches the nine keywords and converts the entry
// number on every call.
double SelectInputEveryFrame(const char* inputData, const meter::VehicleState& vehicle, const int32_t* panel,
                             const int32_t* sound, double last);

// std::ifstream, std::getline, split on commas, strtod, insert into a map.
void NaiveLoadTable(const std::string& path, std::map<double, double>& table);

// The floor: read the file into memory and count its line ends.
std::size_t ReadAndCountLines(const std::string& path);

}  // namespace bench
