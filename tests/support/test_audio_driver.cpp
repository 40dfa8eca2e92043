// Part of every test binary: before any test runs, and so before SDL starts,
// SDL's audio driver is the dummy one, which plays to no hardware. A test
// binary started by hand never opens the real sound device, nor does a reader
// it starts; a test that wants another driver sets SDL_AUDIODRIVER itself.
#include <cstdlib>

namespace {

const bool dummy_audio_driver = setenv("SDL_AUDIODRIVER", "dummy", 1) == 0;

}  // namespace
