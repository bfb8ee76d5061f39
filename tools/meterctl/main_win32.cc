// meterctl.exe: the command line arrives as UTF-16 and is handed on as
// UTF-8, the console shows UTF-8, so that any file name works.

#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/meterctl/meterctl.h"

int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), length, nullptr, nullptr);
    arg.pop_back();  // the terminating zero
    args.push_back(std::move(arg));
  }
  return meterctl::Run(args, std::cout, std::cerr);
}
