// The key decoder on any bytes, cut into any pieces, with time-outs between
// them. The first byte seeds where the rest is cut and where time runs out.
//
// Checked: the keys (and the terminal's answers among them) do not depend on
// how the bytes were cut; no byte gives a key of nothing (a key has a
// character or a scan code, never both or neither) and no key comes from
// nothing (never more keys than bytes); after a time-out nothing is pending;
// and bytes without Esc or UTF-8 are the keys of their characters, one each.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "key_decoder.h"

namespace {

std::string Keys(const std::vector<KeyEvent> &keys) {
  std::string s;
  for (const KeyEvent &k : keys) s += "{" + std::to_string(k.character) + "," + std::to_string(k.scan) + "}";
  return s;
}

void CheckEachKey(const std::vector<KeyEvent> &keys, std::size_t bytes) {
  FUZZ_CHECK(keys.size() <= bytes, Keys(keys));
  for (const KeyEvent &k : keys) FUZZ_CHECK((k.character == 0) != (k.scan == 0), Keys(keys));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);

  KeyDecoder whole;
  std::vector<KeyEvent> at_once;
  whole.Feed(bytes, at_once);

  KeyDecoder cut, timed;
  std::vector<KeyEvent> in_pieces, with_timeouts;
  FuzzRandom random{data[0]};
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = random.Below(9);  // an empty read now and then
    const std::string_view piece = bytes.substr(at, length);
    cut.Feed(piece, in_pieces);
    timed.Feed(piece, with_timeouts);
    if (random.Below(4) == 0 && timed.PendingTimeoutMs() >= 0) {
      timed.TimeOut(with_timeouts);
      FUZZ_CHECK(timed.PendingTimeoutMs() == -1);
    }
    at += piece.size();
  }
  FUZZ_CHECK(in_pieces == at_once, Keys(at_once) + " at once, " + Keys(in_pieces) + " in pieces");
  FUZZ_CHECK(cut.PendingTimeoutMs() == whole.PendingTimeoutMs());
  // The terminal's answers, taken out of the keys, do not depend on the cuts either.
  FUZZ_CHECK(cut.Answers().device_attributes == whole.Answers().device_attributes &&
             cut.Answers().synchronized_output == whole.Answers().synchronized_output);
  CheckEachKey(at_once, bytes.size());

  timed.TimeOut(with_timeouts);
  FUZZ_CHECK(timed.PendingTimeoutMs() == -1);
  CheckEachKey(with_timeouts, bytes.size());
  whole.TimeOut(at_once);
  CheckEachKey(at_once, bytes.size());

  bool plain = true;
  for (unsigned char c : bytes) plain = plain && c != 0x1B && c < 0x80;
  if (plain) {
    std::vector<KeyEvent> expected;
    for (unsigned char c : bytes)
      expected.push_back(c == 0 ? KeyEvent{0, 3} : c == 0x7F ? KeyEvent{8, 0} : KeyEvent{c, 0});
    FUZZ_CHECK(at_once == expected, Keys(at_once));
  }
  return 0;
}
