/*
 * Finds which pages an ITEM names and writes their text from the data file as UTF-8. PagesNamed
 * tries "all", then a number, then a section marker, then words of a title, and gives PlainPages
 * that hold a marker and a heading. WritePlainText searches the file from its start for each
 * marker, reading through a FileSource, and passes each line through PlainLine into a buffer that
 * Emit writes out in blocks. Failures come back as a reason in why or as a DOS error code.
 */
#include "plain_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "colour_codes.h"
#include "cp437.h"
#include "magazine_format.h"
#include "program.h"
#include "quote.h"
#include "runtime_error.h"
#include "text_lines.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  // For "  QUIT " first is 2 and the last letter is at 5, so 5 - 2 + 1 = 4 characters are kept.
  // The result is a view into the caller's text.
  const std::size_t first = text.find_first_not_of(' ');
  // Without this, substr would throw on a text that is empty or all blanks.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// ASCII letters only, whatever the locale; other bytes pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool WordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The runs of letters and digits: "Kestrum: Editor's Choice" is kestrum,
// editor, s, choice.
std::vector<std::string> WordsOf(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < text.size();) {
    if (!WordCharacter(text[at])) {
      ++at;
      continue;
    }
    std::string word;
    // Takes at least the character just tested, so no word is empty and the outer loop moves on.
    for (; at < text.size() && WordCharacter(text[at]); ++at) word += Lower(text[at]);
    words.push_back(word);
  }
  return words;
}

// Whether the words stand in the title one after another.
bool TitleHolds(std::string_view title, const std::vector<std::string> &words) {
  const std::vector<std::string> held = WordsOf(title);
  // Written as a sum because held.size() - words.size() would wrap round when more words are asked
  // for than the title has. Four held words and two asked give starts 0 to 2. An empty list would
  // match at once, so the caller keeps it out.
  for (std::size_t start = 0; start + words.size() <= held.size(); ++start) {
    std::size_t k = 0;
    while (k < words.size() && held[start + k] == words[k]) ++k;
    if (k == words.size()) return true;
  }
  return false;
}

std::string ItemLine(int item) {
  char number[8];
  std::snprintf(number, sizeof number, "%2d  ", item);
  std::string line = number;
  std::string title(Trimmed(MenuTitle(item)));
  if (!MenuMarker(item).empty()) {
    // Pads the title so that the markers line up in one column; an item without a marker gets no
    // padding.
    title.resize(kTitleWidth + 2, ' ');
    title += MenuMarker(item);
  }
  return line + title + "\n";
}

// The page keeps the marker as a view, so the text behind it must outlive the page.
PlainPage ItemPage(int item) {
  return {MenuMarker(item), "=== " + std::string(Trimmed(MenuTitle(item))) + " (item " + std::to_string(item) +
                                ", " + std::string(MenuMarker(item)) + ") ==="};
}

PlainPage SectionPage(std::string_view marker) {
  for (int item = 1; item <= kMenuItems; ++item)
    if (MenuMarker(item) == marker) return ItemPage(item);
  // Drops the first and last character: "=ke-lite=" has 9, and the 7 from index 1 are "ke-lite".
  const std::string_view name = marker.substr(1, marker.size() - 2);
  return {marker, "=== " + std::string(name) + " (" + std::string(marker) + ") ==="};
}

std::vector<PlainPage> WholeIssue() {
  std::vector<PlainPage> pages = {SectionPage(kCoverMarker)};
  for (int k = 0; k < kMenuItems; ++k) {
    // Goes once round the menu from kBarEntry, with numbers that start at 1. With 13 items and a
    // start at 12, k = 0, 1, 2 give 12, 13, 1.
    const int item = (kBarEntry - 1 + k) % kMenuItems + 1;
    if (item != kQuitItem) pages.push_back(ItemPage(item));
  }
  pages.push_back(SectionPage(kCreditsMarker));
  return pages;
}

std::vector<PlainPage> NoPage(std::string &why, const std::string &line) {
  why = line;
  return {};
}

// The data file read through the reader's line rules, a block at a time.
// A read that fails ends the text and keeps its errno.
struct FileSource {
  int fd = -1;
  int error = 0;
  std::string buffer;
  std::size_t position = 0;

  std::string_view Available() {
    // Refills only when every byte has been taken, so unread text is not overwritten. After an
    // error it reads no more and the view stays empty, which readers take as the end.
    if (position == buffer.size() && fd >= 0 && error == 0) {
      buffer.resize(64 * 1024);
      ssize_t n;
      do n = read(fd, buffer.data(), buffer.size());
      while (n < 0 && errno == EINTR);
      if (n < 0) error = errno;
      // Cut to what read delivered; an error or the end of the file leaves it empty.
      buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      position = 0;
    }
    // The view holds only until the next refill.
    return std::string_view(buffer).substr(position);
  }
  // n must not exceed what Available gave, or the next substr would throw.
  void Advance(std::size_t n) { position += n; }
};

int Refuse(const std::string &name, const char *reason, int code) {
  std::fprintf(stderr, "tavrin: %s: %s\n", Quoted(name).c_str(), reason);
  return code;
}

// Written out a block at a time: a page of 100,000 lines is not held whole.
bool Emit(std::string &out, bool last = false) {
  if (out.size() < 64 * 1024 && !last) return true;
  const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
  // Emptied even after a failed write, so callers must stop on false.
  out.clear();
  return written;
}

}  // namespace

std::string ItemList() {
  std::string list;
  for (int item = 1; item <= kMenuItems; ++item) list += ItemLine(item);
  return list;
}

std::vector<PlainPage> PagesNamed(std::string_view item, std::string &why) {
  const std::string asked = Quoted(item);
  if (SameIgnoringCase(item, "all")) return WholeIssue();

  // An ITEM all of digits is always a number and is not looked up in titles: 14 is refused here.
  // The test for empty is needed because an empty text also has no character that is not a digit.
  if (!item.empty() && item.find_first_not_of("0123456789") == std::string_view::npos) {
    const std::optional<int> number = WholeNumberIn(item, 1, kMenuItems);
    if (!number) return NoPage(why, "no item " + asked + ": the items are 1 to 13 ('tavrin --list' shows them)");
    if (*number == kQuitItem) return NoPage(why, "item 4 is QUIT, which closes the magazine: it has no page");
    return {ItemPage(*number)};
  }

  for (const std::string_view marker : kReaderMarkers)
    if (SameIgnoringCase(item, marker) || SameIgnoringCase(item, marker.substr(1, marker.size() - 2)))
      return {SectionPage(marker)};

  const std::vector<std::string> words = WordsOf(item);
  std::vector<int> found;
  // An ITEM without letters or digits gives no words; the loop then does not run and the ITEM is
  // refused below.
  for (int n = 1; n <= kMenuItems && !words.empty(); ++n)
    if (TitleHolds(MenuTitle(n), words)) found.push_back(n);
  if (found.empty())
    return NoPage(why, "no page is named " + asked +
                           ": give an item's number, a section's marker or a word of its title "
                           "('tavrin --list' shows them)");
  if (found.size() > 1) {
    std::string titles;
    for (const int n : found)
      titles += (titles.empty() ? "" : ", ") + std::to_string(n) + " " + std::string(Trimmed(MenuTitle(n)));
    return NoPage(why, asked + " is in more than one title (" + titles + "): give the number or more of the title");
  }
  // A word of the title can lead to QUIT as well as its number can.
  if (found[0] == kQuitItem) return NoPage(why, "item 4 is QUIT, which closes the magazine: it has no page");
  return {ItemPage(found[0])};
}

std::string PlainLine(std::string_view line) {
  std::string text;
  WalkMarkedLine(line, [&text](const MarkupPiece &piece) {
    if (piece.Columns() == 0) return;  // a colour code shows nothing
    for (const char c : piece.text) text += Cp437Utf8(static_cast<std::uint8_t>(c));
  });
  // No byte inside a longer UTF-8 character equals a blank, so the cut cannot split one.
  text.resize(text.find_last_not_of(' ') + 1);  // npos + 1 is 0: a blank line
  return text;
}

int WritePlainText(const std::string &data_file, const std::vector<PlainPage> &pages) {
  // Without waiting on a FIFO or a device; only a regular file is read.
  FileSource data;
  data.fd = open(data_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (data.fd < 0) {
    // Saved first, since the calls that build the message may change errno.
    const int error = errno;
    return Refuse(data_file, std::strerror(error), DosErrorCode(error));
  }
  // Zeroed so that the S_ISDIR test below has a defined mode to read even when fstat fails.
  struct stat info {};
  if (fstat(data.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(data.fd);
    return Refuse(data_file, S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file", 5);
  }

  std::string out;
  bool written = true;
  for (std::size_t page = 0; page < pages.size() && written; ++page) {
    if (pages.size() > 1) out += (page > 0 ? "\n" : "") + pages[page].heading + "\n\n";
    // The section search of the reader: from the first line that is the
    // marker to the next end marker, or to the end of the text.
    if (lseek(data.fd, 0, SEEK_SET) != 0) data.error = errno;
    // Bytes left from the page before belong to another place in the file and must go with the
    // seek. The error is kept, so a failure in one page is still reported after the loop.
    data.buffer.clear();
    data.position = 0;
    bool found = false;
    while (!found && !AtTextEnd(data)) found = ReadTextLine(data) == pages[page].marker;
    while (found && !AtTextEnd(data) && written) {
      const Line line = ReadTextLine(data);
      if (line == kEndMarker) break;
      out += PlainLine(line) + "\n";
      written = Emit(out);
    }
  }
  close(data.fd);
  if (data.error) return Refuse(data_file, std::strerror(data.error), DosErrorCode(data.error));
  // The order matters: after a failed write nothing more is tried, then the rest of the buffer
  // goes out, then fflush. fwrite may only have filled the stream's own buffer, so a full disk can
  // first show at the flush.
  if (!written || !Emit(out, true) || std::fflush(stdout) != 0) {
    const int error = errno;
    std::fprintf(stderr, "tavrin: standard output: %s\n", std::strerror(error));
    return DosErrorCode(error);
  }
  return 0;
}
