// Writes the dial page with no files inside: the page by itself, which the
// author opens from disk or a web host and drops a train folder onto. Run at
// build time; the product ships its output as dial.html.

#include <iostream>
#include <optional>
#include <string>

#include "tools/dial/page_assets.h"
#include "tools/meterctl/dial.h"
#include "tools/meterctl/system.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: dial_html OUTPUT.html\n";
    return 2;
  }
  std::string error;
  // No data: the page waits for a train folder.
  const std::optional<std::string> page = meterctl::AssembleDialPage(
      {meterctl::kDialPage, meterctl::kDialScript, meterctl::kDialStyle, meterctl::kDialCore}, "null", error);
  if (!page) {
    std::cerr << "dial_html: " << error << '\n';
    return 1;
  }
  // Whole or not at all, as every file the tools write: a failed build
  // leaves no cut page behind for make to take as up to date.
  if (!meterctl::WriteWholeFile(argv[1], *page, error)) {
    std::cerr << "dial_html: " << error << '\n';
    return 1;
  }
  return 0;
}
