// The one file that reads terminfo (ncurses' libtinfo). <term.h> defines a
// macro for every capability name (lines, columns, bell, ...), so it stays
// out of every other source.
#include "terminal_caps.h"  // first: <term.h>'s macros would rewrite its names

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace {

// libtinfo's calls take the capability names as non-const char *.
int Number(const char *name) { return tigetnum(const_cast<char *>(name)); }
bool Flag(const char *name) { return tigetflag(const_cast<char *>(name)) > 0; }

// The string without its padding ($<...>), which only slow hardware needed.
std::string String(const char *name) {
  const char *value = tigetstr(const_cast<char *>(name));
  if (value == nullptr || value == reinterpret_cast<const char *>(-1)) return {};
  std::string out;
  for (const char *p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char *end = p + 2;
      while (*end && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

}  // namespace

TerminfoEntry ReadTerminfo(const char *term) {
  TerminfoEntry entry;
  if (term == nullptr || *term == '\0') return entry;
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) return entry;
  entry.found = true;
  entry.colours = Number("colors");
  entry.rgb = Flag("RGB") || Flag("Tc");
  entry.erase_in_colour = Flag("bce");
  entry.mouse = !String("kmous").empty();
  entry.enter_screen = String("smcup");
  entry.leave_screen = String("rmcup");
  entry.line_graphics = String("acsc");
  entry.enter_graphics = String("smacs");
  entry.leave_graphics = String("rmacs");
  entry.enable_graphics = String("enacs");
  del_curterm(cur_term);  // which makes no entry current again
  return entry;
}
