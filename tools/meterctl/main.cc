/*
 * Passes the arguments, without the program name, to meterctl::Run.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/meterctl/meterctl.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return meterctl::Run(args, std::cout, std::cerr);
}
