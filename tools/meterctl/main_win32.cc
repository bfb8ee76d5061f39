// meterctl.exe: the command line arrives as UTF-16 and is handed on as
// UTF-8, the console shows UTF-8, so that any file name works.

#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"
#include "tools/meterctl/meterctl.h"

int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(meter::FromWide(meter::kUtf8, argv[i]));
  return meterctl::Run(args, std::cout, std::cerr);
}
