// tavrin-mkdat: builds the reader's data file from the magazine's section sources.
#include <cstdio>
#include <iostream>
#include <string>

#include "file_bytes.h"
#include "magazine_format.h"
#include "mkdat.h"
#include "output_file.h"
#include "program.h"
#include "quote.h"

namespace {

constexpr const char *kProgram = "tavrin-mkdat";
constexpr const char *kSynopsis = "tavrin-mkdat [OPTION]... OUT SECTION_FILE...";

// The markers and the page width come from the format, so the help says
// what this build does.
std::string Help() {
  const std::string menu(kMenuMarker), end(kEndMarker), width = std::to_string(kPageWidth);
  return "Usage: tavrin-mkdat [OPTION]... OUT SECTION_FILE...\n"
         "\n"
         "Builds the magazine data file OUT from UTF-8 section sources, in the order\n"
         "given. Every character becomes its code page 437 byte and every line ends\n"
         "in CR LF. Characters that code page 437 lacks, and those whose byte the\n"
         "reader takes for a control (bytes 7, 8, 9, 10, 13 and 26: the glyphs\n"
         "\u2022 \u25d8 \u25cb \u25d9 \u266a \u2192), are refused with FILE:LINE:COLUMN; then OUT is "
         "left as it was.\n"
         "\n"
         "The pager does not clear a row before it draws a line there, so every\n"
         "content line of the reader's sections (all but " + menu + ", which is painted\n"
         "over the titles' area and left as written) is padded with blanks to " + width + "\n"
         "columns (colour codes take none), after \"@X07\" where the line leaves a\n"
         "background other than black in force; a shorter line then covers a longer\n"
         "one's tail. No line is made longer than 255 characters: where the blanks\n"
         "don't all fit, as many as fit are added. Lines of " + width + " columns or more,\n"
         "lines ending in a cut-short colour code or in a lone \"@\" on a coloured\n"
         "background, marker and " + end + " lines, and lines outside the sections stay\n"
         "as they are.\n"
         "\n"
         "OUT is rewritten only when its bytes change. Each SECTION_FILE must be a\n"
         "regular file of at most 16 MiB (a FIFO or a device is refused at once).\n"
         "\n"
         + OptionHelpLines({}) +
         "\n"
         "Exit status: 0 written, 1 characters refused, 2 file error, 64 wrong\n"
         "command line.\n";
}

}  // namespace

int main(int argc, char **argv) {
  const ParsedCommandLine command = ParseOptions({argv, argv + argc}, kProgram, kSynopsis, Help(), {});
  if (command.exit_code) return *command.exit_code;
  const std::vector<std::string> &operands = command.operands;
  if (operands.size() < 2) return UsageError(kProgram, kSynopsis, operands.empty() ? "missing operand" : "no section file");
  const std::string out_path = operands[0];
  std::string data;
  int refused = 0;
  for (std::size_t i = 1; i < operands.size(); ++i) {
    std::string source, why;
    if (!ReadFileBytes(operands[i], source, why)) {
      std::cerr << "tavrin-mkdat: cannot read " << Quoted(operands[i]) << ": " << why << "\n";
      return 2;
    }
    for (const std::string &error : ConvertSource(operands[i], source, data)) {
      std::cerr << error << "\n";
      ++refused;
    }
  }
  if (refused) {
    std::cerr << "tavrin-mkdat: " << refused << " character" << (refused == 1 ? "" : "s")
              << " refused; " << Quoted(out_path) << " not written\n";
    return 1;
  }
  data = PadPageSections(data);
  if (std::string old, why; ReadFileBytes(out_path, old, why) && old == data) return 0;
  if (std::string why; !WriteOutputFile(out_path, data, why)) {
    std::cerr << "tavrin-mkdat: cannot write " << Quoted(out_path) << ": " << why << "\n";
    return 2;
  }
  return 0;
}
