/*
 * Keeps one screen model that output calls change in memory, and a queue of typed keys that GetKey
 * drains. The cells reach the front-end only through PresentScreen, which GetKey and the two
 * pauses call before they wait. TakeEndings follows each Present and ReadKeys, and TakeKeys turns
 * Ctrl-C into a flag instead of a key. CheckBreak acts on that flag at the end of output or inside
 * GetKey. StartConsole must come first: GetKey aborts if it has to wait without a front-end.
 */
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>

#include "console.h"
#include "exit_guard.h"
#include "frontend.h"
#include "signals.h"

namespace {

// The whole console state; StartConsole resets it.
ScreenState screen;
Frontend *frontend = nullptr;
std::deque<KeyEvent> keyboard;     // typed, not yet taken
bool scan_pending = false;         // GetKey returned 0; the scan code is next
std::uint8_t pending_scan = 0;
volatile std::sig_atomic_t break_requested = 0;
std::int64_t scrolled_rows = 0;    // since StartConsole

constexpr std::uint8_t kCtrlC = 3;

Cell Blank() { return Cell{' ', screen.attribute}; }

void ScrollUp() {
  ++scrolled_rows;
  // Top to bottom, so that each row is copied before it is overwritten. The cursor stays put, and
  // the new bottom row takes the current colours.
  for (int r = 0; r + 1 < kScreenRows; ++r) screen.cells[r] = screen.cells[r + 1];
  screen.cells[kScreenRows - 1].fill(Blank());
}

void LineFeed() {
  if (screen.row == kScreenRows)
    ScrollUp();
  else
    ++screen.row;
}

[[noreturn]] void BreakExit() {
  keyboard.clear();
  scan_pending = false;
  ExitProgram(kExitBreak, "^C\n");
}

// After a front-end returns: an ending ends the program here, outside the
// front-end, so that the exit hooks' last frame is an ordinary Present.
void TakeEndings() {
  // A nonzero status exits at once, so an ending request wins over an interrupt that arrived with
  // it.
  if (const int status = TakeEndingRequest()) ExitProgram(status);
  if (TakeInterrupted()) break_requested = 1;
}

void TakeKeys(std::vector<KeyEvent> &typed) {
  for (KeyEvent key : typed) {
    if (key.character == kCtrlC)
      break_requested = 1;
    else
      keyboard.push_back(key);
  }
  // ReadKeys appends, so keys left here would be queued again on the next round.
  typed.clear();
}

}  // namespace

std::array<DacEntry, 256> StandardTextDac() {
  std::array<DacEntry, 256> dac{};
  // Registers 0-63 hold the 64 EGA colours: bits 2, 1, 0 add 42 to red, green,
  // blue and bits 5, 4, 3 add 21. The rest stay black in text mode.
  for (int i = 0; i < 64; ++i) {
    // Register 20 is binary 010100: bit 2 gives red 42 and bit 4 gives green 21, which makes brown
    // (42, 21, 0).
    auto level = [i](int high, int low) {
      return static_cast<std::uint8_t>((i >> high & 1) * 42 + (i >> low & 1) * 21);
    };
    dac[i] = DacEntry{level(2, 5), level(1, 4), level(0, 3)};
  }
  return dac;
}

bool SameLook(const ScreenState &a, const ScreenState &b) {
  return a.cells == b.cells && a.dac == b.dac && a.column == b.column && a.row == b.row;
}

int DacIndexOfColour(int colour) {
  colour &= 15;
  // Register 6 would be a dark yellow (42, 42, 0); 20 holds the brown. Colours 8 to 15 use 56 to
  // 63, where bits 5 to 3 add 21 to each component.
  if (colour == 6) return 20;
  if (colour >= 8) return 56 + (colour - 8);
  return colour;
}

void StartConsole(Frontend *front) {
  frontend = front;
  screen = ScreenState{};
  screen.attribute = 0x07;
  for (auto &row : screen.cells) row.fill(Cell{' ', 0x07});
  screen.dac = StandardTextDac();
  keyboard.clear();
  scan_pending = false;
  break_requested = 0;
  scrolled_rows = 0;
}

const ScreenState &Screen() { return screen; }
std::int64_t ScrolledRows() { return scrolled_rows; }
std::size_t PendingKeys() { return keyboard.size() + (scan_pending ? 1 : 0); }
void RequestBreak() { break_requested = 1; }

void CheckBreak() {
  if (break_requested) BreakExit();
}

void ActOnEndingRequests() {
  TakeEndings();
  CheckBreak();
}

void MoveCursor(int column, int row) {
  // PutByte and WriteText index the cells without a check, so the cursor must never leave these
  // ranges.
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  screen.column = column;
  screen.row = row;
}

void SetForeground(int colour) {
  // The mask 0x70 drops blink as well as the old foreground: colour 15 over 0x97 gives 0x1F.
  screen.attribute = static_cast<std::uint8_t>((screen.attribute & 0x70) | (colour & 0x0F));
}

void SetBackground(int colour) {
  screen.attribute = static_cast<std::uint8_t>((screen.attribute & 0x8F) | ((colour & 0x07) << 4));
}

void ClearScreen() {
  for (auto &row : screen.cells) row.fill(Blank());
  screen.column = 1;
  screen.row = 1;
  CheckBreak();
}

// The bytes that act on the cursor or ring instead of showing a glyph.
static bool Acts(std::uint8_t byte) { return byte < 14 && (1u << byte & (1u << 13 | 1u << 10 | 1u << 8 | 1u << 7)); }

// Leaves the break check to its callers, so a string or a CR LF pair is complete in the model
// before the program can end.
static void PutByte(std::uint8_t byte) {
  switch (byte) {
    case 13:
      screen.column = 1;
      return;
    case 10:
      LineFeed();
      return;
    case 8:
      if (screen.column > 1) --screen.column;
      return;
    case 7:
      if (frontend) frontend->Beep();
      return;
    default:
      screen.cells[screen.row - 1][screen.column - 1] = Cell{byte, screen.attribute};
      // Wraps as soon as column 80 is written, so a glyph in the bottom right cell scrolls the
      // screen at once.
      if (++screen.column > kScreenColumns) {
        screen.column = 1;
        LineFeed();
      }
  }
}

void WriteChar(std::uint8_t byte) {
  PutByte(byte);
  CheckBreak();
}

void WriteText(std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    // Glyphs go straight into the cells up to the row's end or a byte that
    // acts; that byte, and the step past column 80, as PutByte does them.
    const std::size_t room = static_cast<std::size_t>(kScreenColumns - screen.column + 1);
    // With the cursor at column 78, "ABCDE" has room for 3: ABC fills the row, the cursor wraps,
    // and DE goes out in the next round.
    const std::size_t limit = std::min(n - i, room);
    std::size_t run = 0;
    while (run < limit && !Acts(static_cast<std::uint8_t>(text[i + run]))) ++run;
    Cell *cells = &screen.cells[static_cast<std::size_t>(screen.row - 1)][static_cast<std::size_t>(screen.column - 1)];
    const std::uint8_t attribute = screen.attribute;
    for (std::size_t k = 0; k < run; ++k) cells[k] = Cell{static_cast<std::uint8_t>(text[i + k]), attribute};
    i += run;
    const int column = screen.column + static_cast<int>(run);
    if (column > kScreenColumns) {
      screen.column = 1;
      LineFeed();
      continue;
    }
    screen.column = column;
    if (i < n) PutByte(static_cast<std::uint8_t>(text[i++]));
  }
  CheckBreak();
}

void NewLine() {
  PutByte(13);
  PutByte(10);
  CheckBreak();
}

void PresentScreen() {
  if (!frontend) return;
  frontend->Present(screen);
  TakeEndings();
}

std::uint8_t GetKey() {
  // The second half of a key such as Up: the call before returned 0, this one returns 0x48, with
  // no new frame or wait.
  if (scan_pending) {
    scan_pending = false;
    CheckBreak();
    return pending_scan;
  }
  PresentScreen();
  std::vector<KeyEvent> typed;
  while (keyboard.empty()) {
    // Ctrl-C never enters the queue, so the loop comes round with it still empty and must end
    // here, before another read without limit.
    CheckBreak();
    if (!frontend) std::abort();  // GetKey before StartConsole
    frontend->ReadKeys(-1, typed);
    TakeEndings();
    TakeKeys(typed);
  }
  KeyEvent key = keyboard.front();
  keyboard.pop_front();
  CheckBreak();
  if (key.character != 0) return key.character;
  scan_pending = true;
  pending_scan = key.scan;
  return 0;
}

namespace {

// Takes keys until the front-end's clock reaches the deadline.
void WaitForDeadline(std::int64_t deadline) {
  std::vector<KeyEvent> typed;
  // A key can end ReadKeys early, so the time left is worked out afresh: a key 30 ms into a 100 ms
  // pause leaves 70. A break only sets the flag here.
  for (std::int64_t left; (left = deadline - frontend->NowMs()) > 0;) {
    frontend->ReadKeys(static_cast<int>(left), typed);
    TakeEndings();
    TakeKeys(typed);
  }
}

}  // namespace

void WaitMs(unsigned ms) {
  if (ms == 0 || !frontend) return;
  PresentScreen();
  // The clock is read after the frame is shown, so the pause is ms long on top of the time the
  // frame took.
  WaitForDeadline(frontend->NowMs() + ms);
}

void ShowUntilMs(std::int64_t deadline) {
  if (!frontend) return;
  PresentScreen();
  WaitForDeadline(deadline);
}

std::int64_t ClockMs() { return frontend ? frontend->NowMs() : 0; }

DacEntry ReadDac(int index) { return screen.dac[index & 0xFF]; }

void WriteDac(int index, DacEntry entry) {
  // Keeps the low six bits, so values wrap instead of clamping: 64 becomes 0.
  entry.red &= 63;
  entry.green &= 63;
  entry.blue &= 63;
  screen.dac[index & 0xFF] = entry;
}
