#include "window.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exit_guard.h"
#include "quote.h"
#include "signals.h"
#include "vga_pixels.h"
#include "window_keys.h"

namespace {

// The 4:3 picture: 720 x 400 stretched to the height a 4:3 screen gave it.
constexpr int kCrtHeight = kImageWidth * 3 / 4;  // 540
// A display that refreshes at least this often shows every fade step (the
// reader pauses 10 ms between them), so waiting for its refresh costs the
// fades nothing; a slower one would stretch them, and gets frames at once.
constexpr int kVsyncMinimumHz = 100;

// Whether the renderer draws through OpenGL on the CPU (Mesa's llvmpipe,
// softpipe or swrast, where the machine has no GPU): SDL's own software
// renderer then costs a fraction of it, since it neither converts nor
// uploads every frame through a rasteriser of many threads.
bool OnSoftwareOpenGl(SDL_Renderer *renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char *(*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char *name = get_string ? get_string(kGlRenderer) : nullptr;
  if (!name) return false;
  const char *text = reinterpret_cast<const char *>(name);
  for (const char *rasteriser : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(text, rasteriser)) return true;
  return false;
}

// SDL's video drivers that show a picture, as a list for its hint: X11 and
// Wayland where the environment names their display (so that neither
// library complains of one it was never given), and KMS/DRM.
std::string ShowingDrivers() {
  std::string drivers;
  auto named = [](const char *variable) {
    const char *value = std::getenv(variable);
    return value && *value;
  };
  if (named("DISPLAY")) drivers += "x11,";
  if (named("WAYLAND_DISPLAY")) drivers += "wayland,";
  return drivers + "kmsdrm";
}

class Window : public Frontend {
 public:
  bool Open(const WindowOptions &options);
  void Close();
  void Hide();
  bool FullScreen() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

  void Present(const ScreenState &screen) override;
  void ReadKeys(int timeout_ms, std::vector<KeyEvent> &keys) override;
  std::int64_t NowMs() override { return static_cast<std::int64_t>(SDL_GetTicks64()); }
  // The window's bell is a flash, once per frame however many bells the
  // frame's text rang, as the terminal rings once.
  void Beep() override { bell_ = true; }

  WindowPicture Picture();
  SDL_Renderer *Renderer() const { return renderer_; }
  std::int64_t frames_shown = 0;

 private:
  bool CursorOn() { return CursorBlinkOn(NowMs() - blink_start_ms_); }
  void Refresh();
  void Draw(const ScreenState &screen, bool cursor_on);
  void Upload(int first_row, int last_row);
  void Show();
  void Compose();
  void Handle(const SDL_Event &event, std::vector<KeyEvent> &keys);
  void ToggleFullScreen();
  void RecreateTexture();

  SDL_Window *window_ = nullptr;
  SDL_Renderer *renderer_ = nullptr;
  SDL_Texture *texture_ = nullptr;
  // The picture, and as the DAC colours it: what the texture holds.
  VgaPicture picture_;
  std::vector<Rgb> pixels_ = std::vector<Rgb>(static_cast<std::size_t>(kImageWidth) * kImageHeight);
  // The screen last presented, drawn at the next wait; the blink redraws it.
  ScreenState latest_{};
  bool pending_ = false;
  bool bell_ = false;
  bool shown_ = false;  // the window shows what the texture holds
  std::int64_t blink_start_ms_ = 0;
  WindowKeys keys_;
};

Window *the_window = nullptr;

// Xlib ends the process itself when its connection breaks (the X server went
// away, or the client was killed) and when a request fails (the window was
// destroyed under it): status 1, its own words, and none of the exit guard's
// hooks, so the private directory stayed behind. The handlers are set here
// instead, in the Xlib that SDL loaded, and such an ending is the guard's,
// as when the window is closed.
bool display_gone = false;

[[noreturn]] void EndForTheDisplay(const char *why) {
  display_gone = true;  // nothing may ask the display for anything now
  RunExitHooks();
  std::fprintf(stderr, "tavrin: %s\n", why);
  std::exit(kExitHangUp);
}

int DisplayBroke(void *) { EndForTheDisplay("the window's display went away"); }
int DisplayRefused(void *, void *) { EndForTheDisplay("the window's display refused it; was the window destroyed?"); }

void WatchTheDisplay() {
  const char *driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  // Only the library SDL has loaded already: nothing new is brought in.
  void *xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  using BrokeHandler = int (*)(void *);
  using RefusedHandler = int (*)(void *, void *);
  if (auto set = reinterpret_cast<BrokeHandler (*)(BrokeHandler)>(dlsym(xlib, "XSetIOErrorHandler"))) set(DisplayBroke);
  if (auto set = reinterpret_cast<RefusedHandler (*)(RefusedHandler)>(dlsym(xlib, "XSetErrorHandler")))
    set(DisplayRefused);
  dlclose(xlib);  // SDL holds the library open
}

// At the end the window only goes out of sight; the process's exit takes it
// down. Destroying it would unload the display's libraries (Mesa's, when SDL
// draws through EGL), whose last allocations would then be reported as
// leaks of unknown origin.
void LeaveAtExit() {
  SetPendingExitCheck(nullptr);
  RestoreSignalHandlers();
  if (the_window && !display_gone) the_window->Hide();
}

bool Window::Open(const WindowOptions &options) {
  // The reader owns the signals, as with the terminal.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Where no display answers SDL would fall back to a driver that draws into
  // memory, and the reader would run on unseen. Unless SDL_VIDEODRIVER names
  // one, only the drivers that show something are tried: the displays the
  // environment names, and the console's own (KMS/DRM).
  const char *asked = std::getenv("SDL_VIDEODRIVER");
  const bool chosen = asked && *asked;
  if (!chosen) {
    unsetenv("SDL_VIDEODRIVER");  // set but empty: SDL would try every driver
    SDL_SetHint(SDL_HINT_VIDEODRIVER, ShowingDrivers().c_str());
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (chosen)
      std::fprintf(stderr, "tavrin: cannot open a window: %s\n",
                   Quoted(SDL_GetError(), Quoting::kEscapesOnly).c_str());
    else
      std::fputs("tavrin: cannot open a window: no display answers (DISPLAY, WAYLAND_DISPLAY)\n", stderr);
    return false;
  }
  WatchTheDisplay();
  const int picture_height = options.crt_aspect ? kCrtHeight : kImageHeight;
  SDL_Rect desktop{0, 0, kImageWidth, picture_height};
  if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) desktop = SDL_Rect{0, 0, mode.w, mode.h};
  }
  const int scale = std::max(1, std::min(desktop.w / kImageWidth, desktop.h / picture_height));
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kImageWidth * scale, picture_height * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    std::fprintf(stderr, "tavrin: cannot open a window: %s\n", Quoted(SDL_GetError(), Quoting::kEscapesOnly).c_str());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kImageWidth, picture_height);

  SDL_DisplayMode mode{};
  const bool fast_display = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate >= kVsyncMinimumHz;
  renderer_ = SDL_CreateRenderer(window_, -1, fast_display ? SDL_RENDERER_PRESENTVSYNC : 0);
  // Unless the user chose a renderer (SDL_RENDER_DRIVER), none on a CPU
  // that pretends to be a GPU.
  const char *chosen_renderer = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (renderer_ && !(chosen_renderer && *chosen_renderer) && OnSoftwareOpenGl(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    // Else SDL shows the software renderer's picture through OpenGL again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    std::fprintf(stderr, "tavrin: cannot draw in a window: %s\n", Quoted(SDL_GetError(), Quoting::kEscapesOnly).c_str());
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // Whole-number scales, letterboxed, every pixel a sharp block.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_RenderSetLogicalSize(renderer_, kImageWidth, picture_height);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kImageWidth,
                               kImageHeight);
  if (!texture_) {
    std::fprintf(stderr, "tavrin: cannot draw in a window: %s\n", Quoted(SDL_GetError(), Quoting::kEscapesOnly).c_str());
    Close();
    return false;
  }
  SDL_StartTextInput();
  blink_start_ms_ = NowMs();
  // A blank screen until the reader presents its first.
  Upload(1, kScreenRows);
  Show();
  return true;
}

void Window::Hide() {
  if (window_) SDL_HideWindow(window_);
}

// For opening again with other options; SDL's video stays up.
void Window::Close() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void Window::Draw(const ScreenState &screen, bool cursor_on) {
  const std::optional<VgaPicture::Band> band = picture_.Update(screen, cursor_on);
  if (!band) return;
  picture_.Colour(*band, picture_.Colours(), pixels_.data());
  Upload(band->first_row, band->last_row);
}

// The texture gets the changed band of rows only.
void Window::Upload(int first_row, int last_row) {
  if (!texture_) return;
  const SDL_Rect band{0, (first_row - 1) * kCellHeight, kImageWidth, (last_row - first_row + 1) * kCellHeight};
  SDL_UpdateTexture(texture_, &band, pixels_.data() + static_cast<std::ptrdiff_t>(band.y) * kImageWidth,
                    kImageWidth * static_cast<int>(sizeof(Rgb)));
  shown_ = false;
}

void Window::Compose() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
}

// A reset device has lost every texture: the old one goes, a new one takes
// the picture, which pixels_ still holds. Without one the window shows black
// until the next reset brings one.
void Window::RecreateTexture() {
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kImageWidth,
                               kImageHeight);
  if (!texture_)
    std::fprintf(stderr, "tavrin: cannot draw in the window after its device was reset: %s\n",
                 Quoted(SDL_GetError(), Quoting::kEscapesOnly).c_str());
}

void Window::Show() {
  if (shown_ || !renderer_) return;
  Compose();
  SDL_RenderPresent(renderer_);
  shown_ = true;
  ++frames_shown;
}

// The picture is drawn when the reader next waits, which it does right after
// presenting: a fade step's pause then holds the drawing, as the VGA's DAC
// changed the picture at no cost to the pause that followed.
void Window::Present(const ScreenState &screen) {
  if (!renderer_) return;
  latest_ = screen;
  pending_ = true;
}

void Window::Refresh() {
  const bool cursor_on = CursorOn();
  if (!pending_ && cursor_on == picture_.CursorOn()) return;
  pending_ = false;
  Draw(latest_, cursor_on);
}

void Window::ToggleFullScreen() {
  const bool full = FullScreen();
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);  // no mouse pointer over a full screen
  shown_ = false;
}

void Window::Handle(const SDL_Event &event, std::vector<KeyEvent> &keys) {
  switch (event.type) {
    // Closing the window ends the program as a hang-up does, once the
    // console has the wait's return.
    case SDL_QUIT:
      RequestEnding(kExitHangUp);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) RequestEnding(kExitHangUp);
      shown_ = false;  // exposed, resized, moved: show the picture again
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (event.type == SDL_RENDER_DEVICE_RESET) RecreateTexture();
      Upload(1, kScreenRows);
      break;
    case SDL_KEYDOWN:
      if (IsFullScreenKey(event.key.keysym)) {
        ToggleFullScreen();
        break;
      }
      keys_.KeyDown(event.key.keysym, keys);
      break;
    case SDL_TEXTINPUT:
      keys_.Text(event.text.text, keys);
      break;
    case SDL_MOUSEWHEEL:
      keys_.Wheel(event.wheel, keys);
      break;
    default:
      break;
  }
}

void Window::ReadKeys(int timeout_ms, std::vector<KeyEvent> &keys) {
  const std::size_t had = keys.size();
  const std::int64_t deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
  SDL_Event event;
  for (;;) {
    while (renderer_ && SDL_PollEvent(&event)) Handle(event, keys);
    if (EndingPending()) return;  // the console acts on it
    // A window has no job control and nothing to redraw for a resize of
    // the terminal it may have been started from.
    TakeStopRequest();
    TakeContinued();
    TakeResized();
    if (!renderer_) return;
    Refresh();
    Show();
    if (bell_) {
      SDL_FlashWindow(window_, SDL_FLASH_BRIEFLY);
      bell_ = false;
    }
    if (keys.size() > had) return;
    const std::int64_t now = NowMs();
    if (deadline >= 0 && now >= deadline) return;
    std::int64_t wait = NextCursorBlinkChangeMs(now - blink_start_ms_) + blink_start_ms_ - now;
    if (deadline >= 0) wait = std::min(wait, deadline - now);
    if (SDL_WaitEventTimeout(&event, static_cast<int>(std::max<std::int64_t>(wait, 1)))) Handle(event, keys);
  }
}

WindowPicture Window::Picture() {
  WindowPicture picture;
  if (!renderer_) return picture;
  Refresh();
  Compose();
  SDL_Rect area;
  float sx = 1, sy = 1;
  SDL_RenderGetViewport(renderer_, &area);
  SDL_RenderGetScale(renderer_, &sx, &sy);
  picture.width = static_cast<int>(static_cast<float>(area.w) * sx);
  picture.height = static_cast<int>(static_cast<float>(area.h) * sy);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, picture.pixels.data(),
                           picture.width * static_cast<int>(sizeof(Rgb))) != 0)
    picture = WindowPicture{};
  SDL_RenderPresent(renderer_);
  shown_ = true;
  return picture;
}

}  // namespace

bool DisplayReachable() {
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char *value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

Frontend *OpenWindow(const WindowOptions &options) {
  static Window window;
  if (the_window) {
    window.Close();  // opened again with other options
  } else {
    // The signals as in the terminal: a terminating one ends the reader
    // through the exit guard (the music stopped), a crash still removes
    // the scratch directory.
    if (!InstallSignalHandlers()) {
      std::fprintf(stderr, "tavrin: cannot open a window: %s\n", std::strerror(errno));
      return nullptr;
    }
    AddExitHook(LeaveAtExit);
  }
  the_window = nullptr;
  if (!window.Open(options)) return nullptr;
  the_window = &window;
  SetPendingExitCheck(ActOnEndingRequests);
  return &window;
}

const char *WindowRendererName() {
  SDL_RendererInfo info{};
  if (!the_window || !the_window->Renderer() || SDL_GetRendererInfo(the_window->Renderer(), &info) != 0) return "";
  return info.name ? info.name : "";
}

WindowPicture ReadWindowPicture() { return the_window ? the_window->Picture() : WindowPicture{}; }

std::int64_t WindowFramesShown() { return the_window ? the_window->frames_shown : 0; }

bool WindowIsFullScreen() { return the_window && the_window->FullScreen(); }
