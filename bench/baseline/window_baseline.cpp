// The yardstick of the window benchmark: an ordinary SDL program that presents a 640 x 200
// texture at 20 frames a second (or as many as asked), scaled to a window of 640 x 480 times the
// scale (default 2),
// through SDL's software renderer blitting into the window surface: what a plain SDL program
// costs on a display where drawing happens on the CPU.
//
//   fourstroke_window_baseline [SCALE [FRAMES_PER_SECOND]]
//
// Each frame moves a bar across the texture, uploads the whole texture and presents it; the
// top rows are white from the first frame on, so that the benchmark can see the first frame
// arrive. The window is titled "window baseline"; closing it (or SIGTERM) ends the program.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const int scale = argc > 1 ? std::atoi(argv[1]) : 2;
  const int framesPerSecond = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 20;
  SDL_SetMainReady();
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("window baseline", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale, 0);
  SDL_Renderer* renderer =
      window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture* texture = renderer != nullptr
                             ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_STREAMING, 640, 200)
                             : nullptr;
  if (texture == nullptr) return 1;
  std::vector<std::uint32_t> pixels(640 * 200);
  // Frame n is due at n * 1000 / framesPerSecond ms.
  const Uint32 start = SDL_GetTicks();
  for (int frame = 0;; ++frame) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool lit = y < 8 || (x + frame * 8) % 160 < 20;
        pixels[static_cast<std::size_t>(y * 640 + x)] = lit ? 0xFFFFFFFFu : 0xFF000000u;
      }
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 640 * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    const Uint32 next = start + static_cast<Uint32>((frame + 1) * 1000 / framesPerSecond);
    SDL_Event e;
    for (;;) {
      const Uint32 now = SDL_GetTicks();
      const int left = static_cast<int>(next - now);
      if (left <= 0) break;
      if (SDL_WaitEventTimeout(&e, left) != 0 && e.type == SDL_QUIT) {
        SDL_Quit();
        return 0;
      }
    }
  }
}
