// Compilation as a whole, and the byte layout of a song file.
#include "score.h"

#include <algorithm>

#include "model.h"
#include "quote.h"

namespace songc {

bool Report::HasErrors() const {
  return std::any_of(items.begin(), items.end(), [](const Diagnostic &d) { return d.error; });
}

bool CompileResult::ok() const {
  return std::none_of(diagnostics.begin(), diagnostics.end(),
                      [](const Diagnostic &d) { return d.error; });
}

namespace {

std::uint8_t OperatorByte(const Operator &op) {
  return static_cast<std::uint8_t>(op.am << 7 | op.vib << 6 | op.hold << 5 | op.ksr << 4 | op.mult);
}

// The loader flips bit 7 of a level byte whenever bit 6 is set; storing the
// byte with the same flip applied makes the chip receive what was meant.
std::uint8_t LevelByte(const Operator &op) {
  int wanted = op.ksl << 6 | op.level;
  return static_cast<std::uint8_t>(wanted ^ ((wanted & 0x40) << 1));
}

std::uint8_t EnvelopeByte(int high, int low) { return static_cast<std::uint8_t>(high << 4 | low); }

}  // namespace

std::array<std::uint8_t, kInstrumentBytes> InstrumentBytes(const Instrument &instrument) {
  const Operator &car = instrument.carrier, &mod = instrument.modulator;
  return {
      OperatorByte(car),
      OperatorByte(mod),
      LevelByte(car),
      LevelByte(mod),
      EnvelopeByte(car.attack, car.decay),
      EnvelopeByte(mod.attack, mod.decay),
      EnvelopeByte(car.sustain, car.release),
      EnvelopeByte(mod.sustain, mod.release),
      static_cast<std::uint8_t>(instrument.feedback << 1 | (instrument.additive ? 1 : 0)),
      static_cast<std::uint8_t>(car.wave),
      static_cast<std::uint8_t>(mod.wave),
      static_cast<std::uint8_t>(instrument.finetune << 4),
  };
}

std::vector<std::uint8_t> EncodeSong(const Song &song) {
  std::vector<std::uint8_t> bytes(
      kPatternOffset + song.patterns.size() * kPatternBytes + song.trailing, 0);
  for (int i = 0; i < kInstruments; ++i) {
    if (!song.instruments[i].defined) continue;
    auto record = InstrumentBytes(song.instruments[i]);
    std::copy(record.begin(), record.end(), bytes.begin() + i * kInstrumentBytes);
  }
  std::fill(bytes.begin() + kOrderListOffset, bytes.begin() + kPatternOffset, kOrderEnd);
  auto out = bytes.begin() + kOrderListOffset;
  for (const OrderEntry &entry : song.order) *out++ = entry.value;
  *out++ = kOrderEnd;
  for (const OrderEntry &entry : song.leftovers) *out++ = entry.value;
  for (std::size_t p = 0; p < song.patterns.size(); ++p) {
    auto at = bytes.begin() + kPatternOffset + p * kPatternBytes;
    for (const Cell &cell : song.patterns[p].cells) {
      *at++ = cell.note;
      *at++ = cell.effect;
    }
  }
  return bytes;
}

CompileResult CompileScore(std::string_view text) {
  Report report;
  CompileResult result;
  Song song = ParseScore(text, report);
  if (!report.HasErrors()) CheckSong(song, report, result.facts);
  std::stable_sort(report.items.begin(), report.items.end(),
                   [](const Diagnostic &a, const Diagnostic &b) { return a.line < b.line; });
  result.diagnostics = std::move(report.items);
  if (result.ok()) result.bytes = EncodeSong(song);
  return result;
}

std::string FormatDiagnostic(std::string_view file, const Diagnostic &diagnostic) {
  std::string text = Quoted(file, Quoting::kWhenNeeded);
  if (diagnostic.line > 0) text += ":" + std::to_string(diagnostic.line);
  text += diagnostic.error ? ": error: " : ": warning: ";
  text += diagnostic.text;
  return text;
}

}  // namespace songc
