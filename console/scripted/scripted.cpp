#include "scripted.h"

#include <algorithm>

void ScriptedFrontend::Type(KeyEvent key, std::int64_t at_ms) { script_.push_back({key, at_ms}); }

void ScriptedFrontend::Type(const std::string &characters) {
  for (char c : characters) Type(static_cast<std::uint8_t>(c));
}

void ScriptedFrontend::Present(const ScreenState &screen) {
  ++presents;
  if (!SameLook(last_presented_, screen)) now_ms_ += present_cost_ms;
  last_presented_ = screen;
  if (!frames.empty() && SameLook(frames.back().screen, screen)) return;
  if (frames.size() >= frame_limit) frames.erase(frames.begin());
  frames.push_back(Frame{now_ms_, screen});
}

void ScriptedFrontend::ReadKeys(int timeout_ms, std::vector<KeyEvent> &keys) {
  if (timeout_ms < 0) screens_at_key_waits.push_back(last_presented_);
  if (next_ == script_.size()) {
    if (timeout_ms < 0) throw ScriptExhausted();
    now_ms_ += timeout_ms;
    return;
  }
  const Scripted &s = script_[next_];
  const std::int64_t limit = timeout_ms < 0 ? INT64_MAX : now_ms_ + timeout_ms;
  if (s.at_ms > limit) {
    now_ms_ = limit;
    return;
  }
  now_ms_ = std::max(now_ms_, s.at_ms);
  // Everything typed by now arrives together, as from a real keyboard buffer.
  while (next_ < script_.size() && script_[next_].at_ms <= now_ms_) keys.push_back(script_[next_++].key);
}

std::string RowText(const ScreenState &screen, int row) {
  std::string text;
  for (const Cell &cell : screen.cells[row - 1]) text.push_back(static_cast<char>(cell.glyph));
  return text;
}

int ForegroundAt(const ScreenState &screen, int column, int row) {
  return screen.cells[row - 1][column - 1].attribute & 0x0F;
}

int BackgroundAt(const ScreenState &screen, int column, int row) {
  return screen.cells[row - 1][column - 1].attribute >> 4 & 0x07;
}
