// tavrin-check: reports what would go wrong when the reader shows a data file.
#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "file_bytes.h"
#include "magazine_format.h"
#include "program.h"
#include "quote.h"

namespace {

// Passed to ParseOptions and UsageError so that both name the program alike; the read error in
// main spells the name out itself.
constexpr const char *kProgram = "tavrin-check";
// The first line of Help repeats this text and has to change along with it.
constexpr const char *kSynopsis = "tavrin-check [OPTION]... FILE";

// Markers and geometry come from the format, so the help says what this
// build checks.
std::string Help() {
  // Adding an int to a literal would move its pointer instead of joining the digits, so numbers go
  // through here first.
  const auto n = [](int value) { return std::to_string(value); };
  // Copied into strings so that + can join them with the literals around them.
  const std::string cover(kCoverMarker), menu(kMenuMarker), credits(kCreditsMarker),
      end(kEndMarker);
  // Literals that stand next to each other are merged before any + applies, so each + has a string
  // on one side, and that must stay so when text is moved about. Figures such as 255, 0-7 and 16
  // MiB are typed out, not taken from constants, and need a change by hand along with the checks
  // they describe. The menu's limit is kScreenRows - 1 because a line end on the last row already
  // scrolls the screen.
  return "Usage: tavrin-check [OPTION]... FILE\n"
         "\n"
         "Reads a magazine data file by the reader's own line rules (a line ends at\n"
         "CR, an LF right after it belongs to the line end, Ctrl-Z ends the text, a\n"
         "line is cut at 255 characters) and reports what would go wrong when the\n"
         "reader shows it, as FILE:LINE: error|warning: text. After a finding inside\n"
         "a section, [=marker= line N] gives the line counted from the marker line as\n"
         "1, which is its line number in the section's source file. A summary line\n"
         "ends the report.\n"
         "\n"
         "Errors (the reader shows something wrong or nothing):\n"
         "  - a section the reader asks for is missing (" + cover + ", " + menu + ", " + credits + "\n"
         "    and the " + n(kMenuItems - 1) + " menu items), or has no " + end + " line after it\n"
         "  - a Ctrl-Z ends the text before sections the reader asks for\n"
         "  - a line of more than 255 characters (the rest is cut off)\n"
         "  - a page line wider than " + n(kScreenColumns) + " columns (it wraps onto the next row);\n"
         "    colour codes take no columns\n"
         "  - a colour code cut short by the line end, or whose background is not\n"
         "    0-7 or whose foreground is not 0-9 or A-F (lower-case a-f select nothing)\n"
         "  - bytes 0x07 (beep), 0x08 (backspace) or a lone LF inside a line, which\n"
         "    the screen acts on\n"
         "  - text saved as UTF-8: any valid three- or four-byte sequence, or a\n"
         "    two-byte one for U+00A0-U+00FF (other two-byte pairs are common in\n"
         "    block art and are let pass)\n"
         "  - the menu section: more than " + n(kScreenRows - 1) + " rows (it scrolls the screen), a line of\n"
         "    " + n(kScreenColumns) + " columns or more (it wraps and pushes the rest down), or anything in\n"
         "    the titles' area, rows " + n(kTitleTop) + "-" + n(kTitleBottom) + ", columns " +
         n(kTitleLeft) + "-" + n(kTitleRight) + ", that would show: a glyph, or\n"
         "    a blank on a background other than black (blanks on black are allowed,\n"
         "    since the titles cover the area with exactly that)\n"
         "\n"
         "Warnings (probably a mistake, but the reader copes):\n"
         "  - a marker that stands a second time (the first one wins), or a marker\n"
         "    of another section inside a section (an " + end + " missing before it?)\n"
         "  - a line that looks like a marker or " + end + " but differs in blanks or case\n"
         "  - a Ctrl-Z with only lines of no section after it\n"
         "  - a page line of exactly " + n(kScreenColumns) + " columns that can reach the pager's bottom\n"
         "    row (line " + n(kPagerRows) + " of its page or later): the screen scrolls there\n"
         "  - an '@' at the end of a line, '@x' written for '@X', or '@@X'\n"
         "  - a TAB (shows as a circle), byte 0x00, or ESC [ (an ANSI sequence)\n"
         "  - a glyph in column 1 of row 1 of the menu, hidden by the cursor block\n"
         "  - a frame corner that its side does not meet: a \u2557 \u2554 \u2510 \u250c with no side of\n"
         "    the same weight under it in the same screen column on the next line\n"
         "    (\u2551, \u255d or a joint for \u2557; \u2502, \u2518 or a joint for \u2510), and the like over\n"
         "    \u255a \u255d \u2514 \u2518 (and the mixed single and double corners); given with the\n"
         "    corner's line and column, and its screen column where colour codes\n"
         "    shift it. A warning: the reader shows a frame as drawn, and a corner\n"
         "    glyph may be art that is no box\n"
         "\n"
         "Only the lines of the sections the reader asks for are checked.\n"
         "\n"
         "FILE must be a regular file of at most 16 MiB: a FIFO or a device (such as\n"
         "/dev/zero) is refused at once instead of read for ever, and so is a larger\n"
         "file, since the check holds the file in memory with 8 bytes per line (a\n"
         "magazine's data file is a few hundred kilobytes).\n"
         "\n"
         + OptionHelpLines({}) +
         "\n"
         "Exit status: 0 clean, 1 errors or warnings found, 2 unreadable file,\n"
         "64 wrong command line.\n";
}

}  // namespace

// Goes from the command line to the operand count, then to reading the file and checking it, and
// leaves at the first step that fails. Findings and the summary go to standard output, a read
// failure to standard error, so a pipe that takes the report doesn't swallow the failure.
int main(int argc, char **argv) {
  // Help() is built on every run, since arguments are evaluated before the call. The empty list at
  // the end matches the one Help gives to OptionHelpLines; an option added to one must be added to
  // the other.
  const ParsedCommandLine command = ParseOptions({argv, argv + argc}, kProgram, kSynopsis, Help(), {});
  // The test is whether there is an exit code, not what its value is, so a 0 ends the run as well.
  if (command.exit_code) return *command.exit_code;
  const std::vector<std::string> &operands = command.operands;
  // The extra operand is looked up only when there are two or more: for "a.dat b.dat c.dat" the
  // message names b.dat, the first one too many.
  if (operands.size() != 1)
    return UsageError(kProgram, kSynopsis, operands.empty() ? "missing operand" : "extra operand " + Quoted(operands[1]));
  const std::string file = operands[0];
  std::string bytes, error;
  // On failure error holds the reason, and the status 2 keeps an unreadable file apart from one
  // with findings.
  if (!ReadFileBytes(file, bytes, error)) {
    std::cerr << "tavrin-check: cannot read " << Quoted(file) << ": " << error << "\n";
    return 2;
  }
  // CheckMagazine takes only a view, so bytes has to stay alive and unchanged through the call;
  // the findings own their text.
  const CheckResult result = CheckMagazine(bytes);
  for (const Finding &finding : result.findings) std::cout << FormatFinding(file, finding) << "\n";
  std::cout << FormatSummary(file, result) << "\n";
  // Warnings count as much as errors here: a file with one warning and no error gives 1.
  return result.findings.empty() ? 0 : 1;
}
