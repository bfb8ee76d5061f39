// meterctl.exe: the command line arrives as UTF-16 and is handed on as
// UTF-8, the console shows UTF-8, so that any file name works. Started from
// Explorer (a file dropped onto it), it has a console window of its own,
// which closes when it ends: a failure waits for Enter there, so that its
// message can be read.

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
  const int status = meterctl::Run(args, std::cout, std::cerr);
  // Its own console: no other process shares it, and input and output are
  // that console's, not a pipe or a file of a script.
  DWORD processes[2] = {};
  const auto isConsole = [](DWORD which) { return GetFileType(GetStdHandle(which)) == FILE_TYPE_CHAR; };
  if (status != 0 && GetConsoleProcessList(processes, 2) == 1 && isConsole(STD_INPUT_HANDLE) &&
      isConsole(STD_ERROR_HANDLE)) {
    std::cerr << "press Enter to close this window\n";
    std::cin.get();
  }
  return status;
}
