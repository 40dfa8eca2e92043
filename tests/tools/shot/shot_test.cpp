// tavrin-shot on the bundled magazine: the reading order, the screens, the
// PNG files and the web page.
#include "shot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "menu.h"
#include "scripted.h"
#include "sections.h"
#include "temp_dir.h"
#include "test_magazine.h"
#include "vga_pixels.h"

namespace {

// Checks the screens taken from the bundled magazine at two levels. The WholeIssue tests read the
// issue in this process as a list of shots, each with its section marker, page number and screen,
// and examine order, contents and drawing. The ShotTool tests mostly run the program through
// RunShot and judge its exit code, its captured error text and the files it leaves. Pictures are
// compared as pixel lists, ReadPng giving what was written and Scaled what the screen should give.
// Outputs have relative names, so TempDir comes before the first run.
const std::string kMagazine = TAVRIN_MAGAZINE;

struct Png {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
};

Png ReadPng(const std::string &path) {
  png_image image{};
  // libpng's simplified reader refuses an image whose version is not set before the first call.
  image.version = PNG_IMAGE_VERSION;
  Png png;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  // The format is chosen after the header is read and before the buffer is sized, because
  // PNG_IMAGE_SIZE depends on it as well as on the picture's size.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return png;
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  // Three bytes pack into one value with red on top: 255, 0, 128 becomes 0xFF0080.
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
    png.pixels.push_back(Rgb{bytes[i]} << 16 | Rgb{bytes[i + 1]} << 8 | bytes[i + 2]);
  return png;
}

// The screen as tavrin-shot draws it, scaled up by whole pixels.
std::vector<Rgb> Scaled(const ScreenState &screen, int scale) {
  const std::vector<Rgb> image = DrawScreen(screen, true);
  std::vector<Rgb> out;
  // Integer division repeats source pixels: at scale 3, output columns 3 to 5 all take source
  // column 1.
  for (int y = 0; y < kImageHeight * scale; ++y)
    for (int x = 0; x < kImageWidth * scale; ++x)
      out.push_back(image[static_cast<std::size_t>(y / scale * kImageWidth + x / scale)]);
  return out;
}

// before: shell words ahead of the program (a cd, variables).
int RunShot(const std::string &args, const std::string &before = "") {
  // The error file gets an absolute path because before may change directory. Each run overwrites
  // it, so a test reads it before the next run.
  const std::string here = std::filesystem::current_path().string();
  const int status =
      std::system(("(" + before + std::string(TAVRIN_SHOT) + " " + args + ") 2>'" + here + "/shot-stderr.txt'").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ShotPages, TurnAsThePagerTurnsThem) {
  // A screen holds 24 lines and a turn is needed only for the line after: (lines - 1) / 24, so 48
  // lines take 1 turn, 49 take 2 and 100 take 4; an empty section takes none.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {24, 0}, {25, 1}, {48, 1}, {49, 2}, {100, 4}};
  for (auto [lines, turns] : cases) EXPECT_EQ(PageTurns(lines), turns) << lines;
}

class WholeIssue : public ::testing::Test {
 protected:
  // The issue is read once for the whole suite and the tests share the list, so none may change
  // it.
  static void SetUpTestSuite() { shots = new std::vector<Shot>(ReadWholeIssue(kMagazine)); }
  static void TearDownTestSuite() { delete shots; }
  static std::vector<Shot> *shots;
};
std::vector<Shot> *WholeIssue::shots = nullptr;

TEST_F(WholeIssue, GoesFromTheCoverThroughTheMenusRingToTheCredits) {
  std::vector<std::string> order;
  std::map<std::string, int> pages;
  for (const Shot &shot : *shots) {
    // A marker enters order only when it differs from the one before, while its page count goes
    // on; a section that came up again later would therefore show as an extra entry.
    if (order.empty() || order.back() != shot.marker) order.push_back(shot.marker);
    EXPECT_EQ(shot.page, ++pages[shot.marker]) << shot.marker << ": pages in order, none left out";
  }
  std::vector<std::string> expected = {"=Cover=", "=Menu="};
  // The ring starts at item 5 and wraps after 13: 5 to 13, then 1, 2 and 3, twelve articles in
  // all.
  for (int k = 0, item = 5; k < 12; ++k, item = item % 13 + 1) {
    if (item == 4) item = 5;  // QUIT is no article
    expected.emplace_back(MenuMarker(item));
  }
  expected.push_back("=Credits=");
  EXPECT_EQ(order, expected);
  // Every screen of a section, as PgDn turns them.
  const std::string data = [] {
    std::ifstream in(kMagazine, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // A section has one screen more than it has turns; the menu is not paged and is checked apart.
  for (const auto &[marker, count] : pages)
    if (marker != "=Menu=") EXPECT_EQ(count, PageTurns(SectionLineCount(data, marker)) + 1) << marker;
  EXPECT_EQ(pages["=Menu="], 1);
  EXPECT_GT(pages["=go-tut1="], 1);
}

TEST_F(WholeIssue, ShowsEveryScreenAtFullBrightness) {
  const auto standard = StandardTextDac();
  for (const Shot &shot : *shots)
    for (int n = 0; n < 64; ++n) ASSERT_EQ(shot.screen.dac[n], standard[n]) << shot.marker << " " << shot.page;
}

TEST_F(WholeIssue, TheMenuIsAsFirstPaintedWithTheBarOnTheIntro) {
  const Shot &menu = (*shots)[1];
  ASSERT_EQ(menu.marker, "=Menu=");
  // RowText's string counts from 0 and BackgroundAt's columns from 1, so offset 44 and length 31
  // are columns 45 to 75.
  EXPECT_EQ(RowText(menu.screen, 12).substr(44, 31), MenuTitle(5));
  for (int column = 45; column <= 75; ++column) EXPECT_EQ(BackgroundAt(menu.screen, column, 12), 2) << column;
  for (int row = 8; row <= 16; ++row)
    if (row != 12) EXPECT_EQ(BackgroundAt(menu.screen, 45, row), 0) << row;
  // The nine titles around the bar: items 1 to 9 on rows 8 to 16.
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(RowText(menu.screen, 7 + k).substr(44, 31), MenuTitle(k)) << k;
  // The cursor parked on a black block in the top left corner.
  EXPECT_EQ(menu.screen.column, 1);
  // The cursor counts from 1, the cells from 0, so cells[0][0] is the cell under it.
  EXPECT_EQ(menu.screen.row, 1);
  EXPECT_EQ(menu.screen.cells[0][0], (Cell{219, 0x00}));
}

TEST_F(WholeIssue, TurnedPagesDiffer) {
  for (std::size_t i = 1; i < shots->size(); ++i)
    if ((*shots)[i].marker == (*shots)[i - 1].marker)
      EXPECT_NE((*shots)[i].screen.cells, (*shots)[i - 1].screen.cells) << (*shots)[i].marker << " " << (*shots)[i].page;
}

TEST_F(WholeIssue, PngHoldsTheRendersPixelsAtEachScale) {
  TempDir dir;
  for (int scale : {1, 3}) {
    std::string error;
    ASSERT_TRUE(WritePng("menu.png", (*shots)[1].screen, scale, error)) << error;
    const Png png = ReadPng("menu.png");
    // 80 x 25 characters of 9 x 16 pixels make 720 x 400.
    ASSERT_EQ(png.width, 720 * scale);
    ASSERT_EQ(png.height, 400 * scale);
    EXPECT_EQ(png.pixels, Scaled((*shots)[1].screen, scale));
  }
  std::string error;
  EXPECT_FALSE(WritePng("no-such-dir/x.png", (*shots)[0].screen, 1, error));
  EXPECT_NE(error.find("no-such-dir/x.png"), std::string::npos);
}

// The name keeps the marker in lower case without its = signs and drops dots, slashes and spaces,
// so "=../x y=" still gives a plain file name; the menu, a single screen, gets no page number. One
// blank screen serves all cases, as the names come from marker and page.
TEST(ShotNames, AreNumberedAndNamedAfterTheirSection) {
  ScreenState s{};
  EXPECT_EQ(ShotFileName(1, Shot{"=Cover=", 1, s}), "001-cover-1.png");
  EXPECT_EQ(ShotFileName(2, Shot{"=Menu=", 1, s}), "002-menu.png");
  EXPECT_EQ(ShotFileName(47, Shot{"=edch-07=", 3, s}), "047-edch-07-3.png");
  EXPECT_EQ(ShotFileName(9, Shot{"=../x y=", 1, s}), "009-xy-1.png");
  EXPECT_EQ(ShotCaption(Shot{"=go-tut1=", 2, s}), "Grey Oriel: Logo Tutorial, page 2");
  EXPECT_EQ(ShotCaption(Shot{"=Credits=", 4, s}), "Credits, page 4");
  EXPECT_EQ(ShotCaption(Shot{"=Menu=", 1, s}), "Menu");
}

TEST(ShotTool, DrawsTheFirstScreenOfASection) {
  TempDir dir;
  ASSERT_EQ(RunShot("--scale 2 " + kMagazine + " =ke-bbs= -o bbs.png"), 0);
  const Png png = ReadPng("bbs.png");
  EXPECT_EQ(png.width, 1440);
  EXPECT_EQ(png.height, 800);
  ASSERT_EQ(RunShot(kMagazine + " =Cover= -o cover.png"), 0);
  ASSERT_EQ(RunShot("--menu " + kMagazine + " -o menu.png"), 0);
  EXPECT_NE(ReadPng("cover.png").pixels, ReadPng("menu.png").pixels);
  // Nothing else is left where it ran: no scratch file, no data file.
  std::set<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir.path())) files.insert(entry.path().filename());
  EXPECT_EQ(files, (std::set<std::string>{"bbs.png", "cover.png", "menu.png", "shot-stderr.txt"}));
}

TEST(ShotTool, ArchivesTheWholeIssueWithAWebPage) {
  TempDir dir;
  ASSERT_EQ(RunShot("--all " + kMagazine + " -o issue"), 0);
  const std::vector<Shot> shots = ReadWholeIssue(kMagazine);
  std::set<std::string> pictures;
  for (const auto &entry : std::filesystem::directory_iterator("issue"))
    if (entry.path().extension() == ".png") pictures.insert(entry.path().filename());
  ASSERT_EQ(pictures.size(), shots.size());
  const std::string html = ReadBytes("issue/index.html");
  static const std::regex img("<img src=\"([^\"]+)\"");
  std::vector<std::string> shown;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), img); it != std::sregex_iterator(); ++it)
    shown.push_back((*it)[1]);
  ASSERT_EQ(shown.size(), shots.size());
  for (std::size_t i = 0; i < shots.size(); ++i) {
    EXPECT_EQ(shown[i], ShotFileName(static_cast<int>(i + 1), shots[i]));
    EXPECT_TRUE(pictures.count(shown[i])) << shown[i];
  }
  EXPECT_EQ(ReadPng("issue/" + shown.back()).pixels, Scaled(shots.back().screen, 1));
}

// Exit 1 means that the magazine or the section could not be used, 64 that the arguments were
// wrong.
TEST(ShotTool, SaysWhatIsWrong) {
  TempDir dir;
  EXPECT_EQ(RunShot(kMagazine + " =nothing= -o x.png"), 1);
  EXPECT_NE(ReadBytes("shot-stderr.txt").find("'=nothing=' is not a section the reader shows"), std::string::npos);
  EXPECT_EQ(RunShot("missing.dat =Cover= -o x.png"), 1);
  EXPECT_NE(ReadBytes("shot-stderr.txt").find("cannot read 'missing.dat': No such file or directory"), std::string::npos);
  EXPECT_EQ(RunShot(kMagazine + " =Cover="), 64);
  EXPECT_NE(ReadBytes("shot-stderr.txt").find("tavrin-shot: -o names no output\nUsage: tavrin-shot "), std::string::npos);
  EXPECT_EQ(RunShot("--scale 0 " + kMagazine + " =Cover= -o x.png"), 64);
  EXPECT_NE(ReadBytes("shot-stderr.txt").find("invalid value '0' for --scale: a number from 1 to 16"), std::string::npos);
  EXPECT_EQ(RunShot("--menu --all " + kMagazine + " -o x"), 64);
  EXPECT_EQ(RunShot("--menu " + kMagazine + " extra -o x.png"), 64);
  EXPECT_NE(ReadBytes("shot-stderr.txt").find("extra operand 'extra'"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("x.png"));
}

// Without a data file it draws the issue the reader would read: ./tavrin.dat
// first, then the installed places in the reader's order. The bundled issue
// and a small one tell the places apart.
TEST(ShotTool, WithoutADataFileFindsTheIssueAsTheReaderDoes) {
  // The two issues alternate along the search order, so a wrong choice can change the picture:
  // with no ./tavrin.dat, the small issue must win over the bundled one in XDG_DATA_DIRS.
  struct Case {
    const char *name;
    bool here;             // ./tavrin.dat: the bundled issue
    bool data_home;        // $XDG_DATA_HOME/tavrin/tavrin.dat: the small one
    bool data_dirs;        // the second of $XDG_DATA_DIRS: the bundled issue
    bool expect_bundled;
  };
  const Case cases[] = {
      {"the current directory's first", true, true, true, true},
      {"then XDG_DATA_HOME", false, true, true, false},
      {"then XDG_DATA_DIRS", false, false, true, true},
  };
  TempDir dir;
  const std::string small = TestMagazine();
  const std::string bundled = ReadBytes(kMagazine);
  ASSERT_EQ(RunShot(kMagazine + " =Cover= -o bundled.png"), 0);
  WriteBytes("small.dat", small);
  ASSERT_EQ(RunShot("small.dat =Cover= -o small.png"), 0);
  // If both covers looked alike, the cases below could not tell which file was read.
  ASSERT_NE(ReadPng("bundled.png").pixels, ReadPng("small.png").pixels);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    namespace fs = std::filesystem;
    // Files of the case before would still be found, so the tree is rebuilt each time. first stays
    // empty, so the search has to go on to second.
    for (const char *d : {"start", "home", "first", "second"}) fs::remove_all(dir.path() / d);
    for (const char *d : {"start", "home/tavrin", "first", "second/tavrin"}) fs::create_directories(dir.path() / d);
    if (c.here) WriteBytes("start/tavrin.dat", bundled);
    if (c.data_home) WriteBytes("home/tavrin/tavrin.dat", small);
    if (c.data_dirs) WriteBytes("second/tavrin/tavrin.dat", bundled);
    const std::string at = dir.path().string();
    ASSERT_EQ(RunShot("=Cover= -o " + at + "/found.png", "cd start && XDG_DATA_HOME=" + at + "/home XDG_DATA_DIRS=" +
                                                             at + "/first:" + at + "/second "),
              0)
        << ReadBytes("shot-stderr.txt");
    EXPECT_EQ(ReadPng("found.png").pixels, ReadPng(c.expect_bundled ? "bundled.png" : "small.png").pixels);
    // --menu and --all take no data file either.
    ASSERT_EQ(RunShot("--menu -o " + at + "/menu.png", "cd start && XDG_DATA_HOME=" + at + "/home XDG_DATA_DIRS=" +
                                                           at + "/first:" + at + "/second "),
              0);
    EXPECT_TRUE(fs::exists("menu.png"));
    // The one entry allowed is the tavrin.dat that the case put there itself.
    const auto left = std::distance(fs::directory_iterator(dir.path() / "start"), fs::directory_iterator());
    EXPECT_EQ(left, c.here ? 1 : 0) << "a file was left where it ran";
  }
}

// The README's pictures are this tool's, of the bundled magazine as it is.
TEST(ShotTool, TheReadmePicturesAreCurrent) {
  const std::vector<Shot> shots = ReadWholeIssue(kMagazine);
  // Returns the section's first screen by reference into shots, which must outlive its use. An
  // unknown marker falls back to the first shot.
  auto first = [&](const std::string &marker) -> const ScreenState & {
    for (const Shot &shot : shots)
      if (shot.marker == marker) return shot.screen;
    return shots.front().screen;
  };
  const std::pair<const char *, const char *> pictures[] = {
      {"cover.png", "=Cover="}, {"menu.png", "=Menu="}, {"article.png", "=go-tut1="}};
  for (auto [file, marker] : pictures) {
    const Png png = ReadPng(std::string(TAVRIN_DOC_DIR) + "/" + file);
    EXPECT_EQ(png.pixels, Scaled(first(marker), 1)) << "doc/" << file << " is out of date: run scripts/make-pictures";
  }
}

}  // namespace
