// The man pages against the programs: every option a page lists is one the
// program's --help lists and the other way round, the song names are the
// song table's, and every key the reader's page names does what the page
// says in the menu's and the pager's own key handling, none left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "menu.h"
#include "run_command.h"
#include "songs.h"
#include "temp_dir.h"
#include "text_file.h"
#include "viewer.h"

namespace {

const std::string kManDir = TAVRIN_MAN_DIR;

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> LinesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Split(const std::string &text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), {}};
}

// The options an mdoc line's Fl macros name: "Fl h , \-help" is -h and
// --help, "Fl hmV" is -h, -m and -V, "Fl \-window | \-terminal" both.
std::set<std::string> FlagsOf(const std::string &line) {
  std::set<std::string> flags;
  const std::vector<std::string> words = Split(line);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != "Fl") continue;
    for (std::size_t j = i + 1; j < words.size(); ++j) {
      const std::string &w = words[j];
      if (w == "," || w == "|") continue;
      if (w.rfind("\\-", 0) == 0) {
        if (w.size() > 2) flags.insert("--" + w.substr(2));
      } else if (std::all_of(w.begin(), w.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
        for (const char c : w) flags.insert(std::string("-") + c);
      } else {
        break;
      }
      if (j + 1 < words.size() && words[j + 1] != "," && words[j + 1] != "|") break;
    }
  }
  return flags;
}

struct Page {
  std::set<std::string> listed;    // the options of its .It lines
  std::set<std::string> synopsis;  // the options its SYNOPSIS shows
};

Page ReadPage(const std::string &program) {
  Page page;
  std::string section;
  for (const std::string &line : LinesOf(ReadFile(kManDir + "/" + program + ".1"))) {
    if (line.rfind(".Sh ", 0) == 0) section = line.substr(4);
    if (line.rfind(".It Fl ", 0) == 0) {
      const std::set<std::string> flags = FlagsOf(line.substr(1));
      page.listed.insert(flags.begin(), flags.end());
    }
    if (section == "SYNOPSIS" && line.rfind(".Nm", 0) != 0) {
      const std::set<std::string> flags = FlagsOf(line.substr(1));
      page.synopsis.insert(flags.begin(), flags.end());
    }
  }
  return page;
}

// The options of a program's --help: the lines that start with one.
std::set<std::string> HelpOptions(const std::string &binary) {
  static const std::regex option(R"(^ {2,}(-[A-Za-z0-9])?(?:, )?(--[a-z][a-z-]*)?)");
  std::set<std::string> options;
  for (const std::string &line : LinesOf(RunShellCommand("'" + binary + "' --help").out)) {
    std::smatch m;
    if (!std::regex_search(line, m, option)) continue;
    if (m[1].matched) options.insert(m[1]);
    if (m[2].matched) options.insert(m[2]);
  }
  return options;
}

const std::map<std::string, std::string> kPrograms = {
    {"tavrin", TAVRIN_READER},           {"tavrin-mkdat", TAVRIN_MKDAT}, {"tavrin-check", TAVRIN_CHECK},
    {"tavrin-songc", TAVRIN_SONGC},      {"tavrin-render", TAVRIN_RENDER}, {"tavrin-shot", TAVRIN_SHOT},
};

TEST(ManPages, ListTheOptionsTheProgramsTake) {
  for (const auto &[program, binary] : kPrograms) {
    SCOPED_TRACE(program);
    const Page page = ReadPage(program);
    const std::set<std::string> help = HelpOptions(binary);
    ASSERT_FALSE(help.empty()) << "no option in " << program << " --help";
    EXPECT_EQ(page.listed, help) << "the page's option list and --help differ";
    for (const std::string &flag : page.synopsis) EXPECT_TRUE(help.count(flag)) << flag << " in the synopsis";
  }
}

// The page's text with its macros' names taken out, blanks made single.
std::string Prose(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) {
    std::vector<std::string> words = Split(line[0] == '.' ? line.substr(1) : line);
    if (line[0] == '.' && !words.empty()) words.erase(words.begin());
    for (const std::string &w : words) text += (text.empty() ? "" : " ") + w;
  }
  return text;
}

TEST(ManPages, NameTheSongsAsTheSongTableDoes) {
  std::string names;
  for (int n = 0; n < kSongCount; ++n)
    names += (n ? ", " : "") + std::to_string(n) + " " + std::string(kSongTitles[n]);
  const std::vector<std::string> lines = LinesOf(ReadFile(kManDir + "/tavrin.1"));
  const auto song = std::find(lines.begin(), lines.end(), ".It Fl \\-song Ns = Ns Ar N");
  ASSERT_NE(song, lines.end());
  const auto next = std::find_if(song + 1, lines.end(), [](const std::string &l) { return l.rfind(".It", 0) == 0; });
  EXPECT_NE(Prose({song + 1, next}).find(names + "."), std::string::npos) << Prose({song + 1, next});

  // The README's song table too.
  const std::string readme = ReadFile(TAVRIN_README);
  for (int n = 0; n < kSongCount; ++n)
    EXPECT_NE(readme.find("| " + std::to_string(n) + " | " + std::string(kSongTitles[n]) + " |"), std::string::npos)
        << n;
}

// What GetKey gives for each key the page may name: its character, or 0 and
// its scan code.
const std::map<std::string, std::vector<std::uint8_t>> kKeyValues = {
    {"Enter", {13}},
    {"Esc", {27}},
    {"Q", {'Q'}},
    {"q", {'q'}},
    {"P", {'P'}},
    {"H", {'H'}},
    {"p", {'p'}},
    {"h", {'h'}},
    {"Space", {' '}},
    {"Up", {0, kScanUp}},
    {"Down", {0, kScanDown}},
    {"Left", {0, kScanLeft}},
    {"Right", {0, kScanRight}},
    {"PgUp", {0, kScanPgUp}},
    {"PgDn", {0, kScanPgDn}},
    {"Home", {0, kScanHome}},
    {"End", {0, kScanEnd}},
    {"Ins", {0, 0x52}},
    {"Del", {0, 0x53}},
    {"F1", {0, 0x3B}},
    {"F10", {0, 0x44}},
    {"Alt+F10", {0, 0x71}},
};

// One .It of a key list: the keys it names and what it says they do.
struct KeyEntry {
  std::vector<std::string> keys;
  std::string says;
};

// The key list that follows the line that starts with lead in KEYS.
std::vector<KeyEntry> KeyList(const std::string &lead) {
  const std::vector<std::string> lines = LinesOf(ReadFile(kManDir + "/tavrin.1"));
  auto at = std::find(lines.begin(), lines.end(), ".Sh KEYS");
  at = std::find_if(at, lines.end(), [&](const std::string &l) { return l.rfind(lead, 0) == 0; });
  at = std::find_if(at, lines.end(), [](const std::string &l) { return l.rfind(".Bl", 0) == 0; });
  std::vector<KeyEntry> entries;
  std::vector<std::string> said;
  for (; at != lines.end() && *at != ".El"; ++at) {
    if (at->rfind(".It ", 0) == 0) {
      if (!entries.empty()) entries.back().says = Prose(said);
      said.clear();
      KeyEntry entry;
      for (const std::string &w : Split(at->substr(4)))
        if (w != ",") entry.keys.push_back(w);
      entries.push_back(entry);
    } else if (at->rfind(".Bl", 0) != 0) {
      said.push_back(*at);
    }
  }
  if (!entries.empty()) entries.back().says = Prose(said);
  return entries;
}

std::string MenuDoes(const std::vector<std::uint8_t> &values) {
  // Every value is acted on in turn; the leading 0 of an extended key does nothing.
  std::string does = "nothing";
  for (const std::uint8_t v : values) {
    switch (MenuKeyAction(v)) {
      case MenuKey::kEnter: does = "Read the article under the bar; on QUIT, close the magazine."; break;
      case MenuKey::kQuit: does = "Close the magazine"; break;
      case MenuKey::kNext: does = "Turn the ring to the next article."; break;
      case MenuKey::kPrevious: does = "Turn the ring to the previous article."; break;
      case MenuKey::kNothing: break;
    }
  }
  return does;
}

// Every key a list of the page names does what the entry says first, and
// every key that does something in that place is named.
void ExpectEveryKeyNamedWithWhatItDoes(const std::string &list, std::size_t at_least, const char *place,
                                       std::string (*does_of)(const std::vector<std::uint8_t> &)) {
  const std::vector<KeyEntry> entries = KeyList(list);
  ASSERT_GE(entries.size(), at_least);
  std::set<std::string> named;
  for (const KeyEntry &entry : entries) {
    for (const std::string &key : entry.keys) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(kKeyValues.count(key)) << "a key the test does not know";
      named.insert(key);
      const std::string does = does_of(kKeyValues.at(key));
      EXPECT_NE(does, "nothing");
      EXPECT_EQ(entry.says.substr(0, does.size()), does) << entry.says;
    }
  }
  for (const auto &[key, values] : kKeyValues)
    if (!named.count(key)) EXPECT_EQ(does_of(values), "nothing") << key << " works in " << place << " but is not named";
}

TEST(ManPages, NameEveryMenuKeyWithWhatItDoes) {
  ExpectEveryKeyNamedWithWhatItDoes("In the main menu", 4, "the menu", MenuDoes);
}

// What a key does in the pager: the offset it leaves from the middle of a
// page of 200 lines and at the top of one of 25, and on a page of 10 lines,
// in words; "Leave the page." for a quit key.
std::string PagerDoes(const std::vector<std::uint8_t> &values) {
  if (PagerQuitKey(values[0])) return "Leave the page.";
  if (values[0] != 0) return "nothing";
  TempDir dir;
  const auto offset_after = [&](int lines, std::int64_t from) -> std::optional<std::int64_t> {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\r\n";
    WriteBytes("page.txt", text);
    Viewer v;
    v.path = "page.txt";
    CountLines(v);
    OpenForReading(v.file, v.path);
    v.offset = from;
    const bool taken = MovePage(v, values[1]);
    Close(v.file);
    if (!taken) return std::nullopt;
    return v.offset;
  };
  const auto middle = offset_after(200, 100);
  if (!middle) return "nothing";
  const std::int64_t moved = *middle - 100;
  if (moved == -1) return "One line back.";
  if (moved == 1) return "One line on.";
  if (moved == -kPageRows) return *offset_after(200, 10) == 1 ? "One page back, as far as line 2." : "One page back.";
  if (moved == kPageRows) return "One page on.";
  if (*middle == 200 - kPageRows) return "To the bottom of the page.";
  // A jump to a line: the one at the top of the window, on a long page and
  // on a short one.
  const std::int64_t long_page = *offset_after(25, 0), short_page = *offset_after(10, 5);
  std::string does = "To line " + std::to_string(*middle + 1);
  if (long_page != *middle) return does + " (another on a page of 25 lines)";
  if (short_page <= 0) does += " on a page of 25 lines or more";
  return does;
}

TEST(ManPages, NameEveryPagerKeyWithWhatItDoes) {
  ExpectEveryKeyNamedWithWhatItDoes("In the pager", 5, "the pager", PagerDoes);
}

// The README that the package ships names the reader's options, songs and
// keys as the reader has them.
TEST(UsersReadme, NamesTheOptionsSongsAndKeysOfTheReader) {
  const std::string readme = ReadFile(TAVRIN_USERS_README);
  const std::set<std::string> help = HelpOptions(TAVRIN_READER);
  static const std::regex option(R"(`(--?[A-Za-z][a-z-]*))");
  int options = 0;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), option); it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(help.count((*it)[1])) << (*it)[1] << " is no option of the reader";
    ++options;
  }
  EXPECT_GE(options, static_cast<int>(help.size()));
  std::string names;
  for (int n = 0; n < kSongCount; ++n)
    names += (n ? ", " : "") + std::to_string(n) + " " + std::string(kSongTitles[n]);
  EXPECT_NE(readme.find(names + " |"), std::string::npos) << names;
  // Each key of the menu's and the pager's lists in tavrin(1) is named.
  for (const char *lead : {"In the main menu", "In the pager"})
    for (const KeyEntry &entry : KeyList(lead))
      for (const std::string &key : entry.keys)
        EXPECT_TRUE(std::regex_search(readme, std::regex("[ ,/(]" + std::regex_replace(key, std::regex("[+]"), "\\+") +
                                                         "[ ,/;)]")))
            << key;
}

// As a reader sees the pages: every quotation holds its brackets whole, so
// that none closes outside the quotes it opened in.
TEST(ManPages, QuotationsHoldTheirBrackets) {
  if (RunShellCommand("command -v man").status != 0) GTEST_SKIP() << "man is missing";
  for (const auto &[program, binary] : kPrograms) {
    SCOPED_TRACE(program);
    const CommandRun shown = RunShellCommand("LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l '" + kManDir + "/" + program + ".1' 2>/dev/null");
    ASSERT_EQ(shown.status, 0);
    static const std::regex quotation("\u201c([^\u201d]*)\u201d");
    for (auto it = std::sregex_iterator(shown.out.begin(), shown.out.end(), quotation); it != std::sregex_iterator();
         ++it) {
      const std::string inside = (*it)[1];
      for (const auto &[open, close] : {std::pair{'[', ']'}, std::pair{'(', ')'}})
        EXPECT_EQ(std::count(inside.begin(), inside.end(), open), std::count(inside.begin(), inside.end(), close))
            << (*it)[0] << " and what follows it: "
            << shown.out.substr(static_cast<std::size_t>(it->position() + it->length()), 3);
    }
  }
}

}  // namespace
