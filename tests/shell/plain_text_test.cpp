// The magazine as plain text: which pages an ITEM names, how a line reads
// without its colour codes, and the text taken from the data file by the
// reader's own rules.
#include "plain_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "magazine_format.h"
#include "temp_dir.h"
#include "test_magazine.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// An item named by the user is followed here to the text printed for it. PagesNamed turns a
// number, marker or title words into PlainPage entries, or returns none and puts the reason in
// why. WritePlainText takes such entries, finds their sections in a data file, writes them to
// standard output and returns the exit status. PlainLine and ItemList are tested on their own.
std::vector<std::string> MarkersOf(const std::vector<PlainPage> &pages) {
  std::vector<std::string> markers;
  for (const PlainPage &page : pages) markers.emplace_back(page.marker);
  return markers;
}

TEST(PagesNamed, ByNumberMarkerOrTitleWords) {
  struct Case {
    std::string item;
    std::string marker;  // the one page named, or empty
    std::string why;     // otherwise the start of the reason
  };
  // A leading zero is allowed, so '07' is item 7; the twenty nines exceed 64 bits and must be
  // reported as typed. Title words match whole and in any case: 'editor' finds "Editor's", but
  // 'borrow' does not find 'Borrowed'. The match must be unique, so 'kestrum' names no page and
  // gets the list of candidates. 'menu' can be asked for, though 'all' leaves that page out.
  const Case cases[] = {
      {"7", "=go-tut1=", ""},
      {"07", "=go-tut1=", ""},
      {"1", "=ke-lite=", ""},
      {"13", "=vgarev7a=", ""},
      {"=ke-bbs=", "=ke-bbs=", ""},
      {"KE-BBS", "=ke-bbs=", ""},
      {"cover", "=Cover=", ""},
      {"=Credits=", "=Credits=", ""},
      {"menu", "=Menu=", ""},
      {"intro", "=Intro=", ""},
      {"Hirez", "=vgarev7a=", ""},
      {"hirez reviews", "=vgarev7a=", ""},
      {"Brask: Hirez Reviews", "=vgarev7a=", ""},
      {"editor's", "=edch-07=", ""},
      {"editor", "=edch-07=", ""},
      {"tallow knave", "=tal-int=", ""},
      {"logo tutorial", "=go-tut1=", ""},
      {"4", "", "item 4 is QUIT, which closes the magazine: it has no page"},
      {"quit", "", "item 4 is QUIT"},
      {"0", "", "no item '0': the items are 1 to 13"},
      {"14", "", "no item '14'"},
      {"99999999999999999999", "", "no item '99999999999999999999'"},
      {"kestrum", "", "'kestrum' is in more than one title (1 Kestrum: The Borrowed Light, 6 Kestrum: The BBS law,"},
      {"tutorial", "", "'tutorial' is in more than one title (7 Grey Oriel: Logo Tutorial, 11 Kestrum: Guitar Tutorial 2)"},
      // The words must stand together in one title.
      {"borrowed cathedrals", "", "no page is named 'borrowed cathedrals'"},
      {"light borrowed", "", "no page is named"},
      {"borrow", "", "no page is named"},
      {"", "", "no page is named ''"},
      {"::", "", "no page is named '::'"},
      {"=End=", "", "no page is named '=End='"},
      {"\x1b[2J\x9b", "", "no page is named ''$'\\033''[2J'$'\\233'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.item));
    std::string why;
    const std::vector<PlainPage> pages = PagesNamed(c.item, why);
    if (c.marker.empty()) {
      EXPECT_TRUE(pages.empty());
      EXPECT_EQ(why.substr(0, c.why.size()), c.why) << why;
      // The reason quotes the item back, so raw control bytes must have been spelled out: 0x9b is
      // octal 233 and appears as '\233'.
      EXPECT_EQ(why.find_first_of("\x1b\x9b\n"), std::string::npos);
    } else {
      EXPECT_EQ(MarkersOf(pages), std::vector<std::string>{c.marker}) << why;
    }
  }
}

TEST(PagesNamed, AllIsTheIssueInTheOrderTheMenuTurns) {
  std::string why;
  for (const char *all : {"all", "ALL"}) {
    const std::vector<PlainPage> pages = PagesNamed(all, why);
    // The sequence is the cover, items 5 to 13, items 1 to 3, then the credits: 1 + 9 + 3 + 1 =
    // 14. Item 4, QUIT, has no page.
    EXPECT_EQ(MarkersOf(pages), (std::vector<std::string>{"=Cover=", "=Intro=", "=ke-bbs=", "=go-tut1=", "=tal-int=",
                                                          "=pi-int=", "=br-nord=", "=ke-gtr2=", "=edch-07=",
                                                          "=vgarev7a=", "=ke-lite=", "=go-hc=", "=lab-iron=",
                                                          "=Credits="}));
    // An ASSERT, because pages[13] below would be read out of bounds if a page were missing.
    ASSERT_EQ(pages.size(), 14u);
    EXPECT_EQ(pages[0].heading, "=== Cover (=Cover=) ===");
    EXPECT_EQ(pages[1].heading, "=== Issue #7 Intro (item 5, =Intro=) ===");
    EXPECT_EQ(pages[13].heading, "=== Credits (=Credits=) ===");
  }
}

TEST(ItemList, IsTheThirteenItemsWithTheirMarkers) {
  const std::string list = ItemList();
  std::vector<std::string> lines;
  // A line is counted only when a newline ends it, so the last item needs one too for the count to
  // reach 13.
  for (std::size_t start = 0, end; (end = list.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(list.substr(start, end - start));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], " 1  Kestrum: The Borrowed Light      =ke-lite=");
  EXPECT_EQ(lines[3], " 4  QUIT");
  EXPECT_EQ(lines[12], "13  Brask: Hirez Reviews             =vgarev7a=");
  // Items count from 1 and lines from 0. The fourth line is exactly ' 4  QUIT', so MenuMarker(4)
  // has to be found within that text.
  for (int item = 1; item <= kMenuItems; ++item)
    EXPECT_NE(lines[static_cast<std::size_t>(item - 1)].find(MenuMarker(item)), std::string::npos) << item;
}

TEST(PlainLine, DropsColourCodesAndShowsEveryByteAsItsGlyph) {
  // A colour code is '@X' and the two characters after it; the four vanish together even when they
  // select nothing, so '@Xzz!' leaves '!'. Bytes outside ASCII become code page 437 glyphs in
  // UTF-8: 0xb0 gives U+2591. The row with a zero byte passes the length 3, because a string built
  // from the bare literal would stop at that byte.
  const std::pair<std::string, std::string> cases[] = {
      {"@X0Ehello@X07 world", "hello world"},
      {"@X1F", ""},
      {"cut @X1", "cut"},            // a cut-short code shows nothing
      {"a@@X12b", "a@@X12b"},        // "@@" shows both, and the X opens no code
      {"mail@", "mail@"},            // a lone @ at the end
      {"@Xzz!", "!"},                // a code of characters that select nothing
      {"padded      ", "padded"},
      {"      ", ""},
      {"\xb0\xb1\xb2\xdb", "\u2591\u2592\u2593\u2588"},
      {"\xc9\xcd\xbb", "\u2554\u2550\u2557"},
      {"\x1b[2J", "\u2190[2J"},      // byte 27 is an arrow, never an escape
      {"\x07\x08\x09", "\u2022\u25d8\u25cb"},
      {std::string("a\0b", 3), "a b"},  // byte 0 shows as a blank
      {"x\xff", "x\u00a0"},          // the no-break space is a glyph, not padding
  };
  for (const auto &[line, text] : cases) EXPECT_EQ(PlainLine(line), text) << testing::PrintToString(line);
}

// The data file's text by the reader's line rules and section search.
TEST(WritePlainText, TakesEachSectionAsTheReaderFindsIt) {
  struct Case {
    const char *name;
    std::string data;
    std::vector<PlainPage> pages;
    std::string text;
  };
  // 300 characters exceed the 255 kept of a line: the other 45 must be dropped, not carried to a
  // second line.
  const std::string long_line(300, 'x');
  // A section runs from the line after its marker to '=End=', Ctrl-Z or the end of the data. Pages
  // come out in the order asked for, not the file's: =b= is written before =a=. An empty heading
  // prints nothing; otherwise a blank line follows the heading and another separates the pages.
  const Case cases[] = {
      {"a page", "=a=\r\n@X0Eone\r\ntwo   \r\n=End=\r\n", {{"=a=", ""}}, "one\ntwo\n"},
      {"the first of two", "=a=\r\nfirst\r\n=End=\r\n=a=\r\nsecond\r\n=End=\r\n", {{"=a=", ""}}, "first\n"},
      {"a missing section is empty", "=a=\r\none\r\n=End=\r\n", {{"=b=", ""}}, ""},
      {"no end marker: what there is", "=a=\r\none\r\ntwo", {{"=a=", ""}}, "one\ntwo\n"},
      {"Ctrl-Z ends the text", "=a=\r\none\r\n\x1atwo\r\n=End=\r\n", {{"=a=", ""}}, "one\n"},
      {"a lone LF is a character", "=a=\r\none\ntwo\r\n=End=\r\n", {{"=a=", ""}}, "one\u25d9two\n"},
      {"255 characters of a line", "=a=\r\n" + long_line + "\r\n=End=\r\n", {{"=a=", ""}}, std::string(255, 'x') + "\n"},
      {"several pages get headings",
       "=a=\r\none\r\n=End=\r\n=b=\r\ntwo\r\n=End=\r\n",
       {{"=b=", "== B =="}, {"=a=", "== A =="}},
       "== B ==\n\ntwo\n\n== A ==\n\none\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes("issue.dat", c.data);
    CaptureStdout();
    CaptureStderr();
    const int status = WritePlainText("issue.dat", c.pages);
    EXPECT_EQ(GetCapturedStdout(), c.text);
    EXPECT_EQ(GetCapturedStderr(), "");
    // A section that is not found is no failure: it gives empty text and still status 0.
    EXPECT_EQ(status, 0);
  }
}

TEST(WritePlainText, AFileItCannotReadEndsWithTheReadersCodeAndWhy) {
  TempDir dir;
  WriteBytes("locked.dat", TestMagazine());
  chmod("locked.dat", 0);
  mkfifo("fifo.dat", 0600);  // never opened for writing: a read would wait for ever
  std::filesystem::create_directory("dir.dat");
  struct Case {
    const char *file;
    int status;
    std::string message;
  };
  std::vector<Case> cases = {
      {"missing.dat", 2, "tavrin: 'missing.dat': No such file or directory\n"},
      {"fifo.dat", 5, "tavrin: 'fifo.dat': not a regular file\n"},
      {"dir.dat", 5, "tavrin: 'dir.dat': is a directory\n"},
      {"no/such/dir.dat", 2, "tavrin: 'no/such/dir.dat': No such file or directory\n"},
  };
  // Root may read a file whatever its mode bits, so this case holds only for other users; the
  // table is a vector so that it can be added at run time.
  if (geteuid() != 0) cases.push_back({"locked.dat", 5, "tavrin: 'locked.dat': Permission denied\n"});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(WritePlainText(c.file, {{kCoverMarker, ""}}), c.status);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), c.message);
  }
}

}  // namespace
