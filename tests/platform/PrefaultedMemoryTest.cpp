// A block prepared for a large texture is what SDL's allocation of that
// texture gets; other sizes and small allocations go to malloc as before.
// Large blocks SDL frees are given back on a thread of their own.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <thread>

#include "platform/present/PrefaultedMemory.h"

namespace wompel {
namespace {

TEST(PrefaultedMemory, ALargeSurfaceOfThePreparedSizeTakesTheBlock) {
  prefaulted::install();
  ASSERT_TRUE(prefaulted::installed());
  prefaulted::releaseWaiting();
  const int w = 1942, h = 1024;  // 7.6 MB, as the map's picture at one of its sizes
  prefaulted::prepare(prefaulted::softwareTextureBytes(w, h));
  prefaulted::prepare(1024);  // too small to be worth it: nothing waits for it
  ASSERT_EQ(prefaulted::waiting(), 1u);
  SDL_Surface* other = SDL_CreateRGBSurfaceWithFormat(0, w, h / 2, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(prefaulted::waiting(), 1u);  // another size: malloc
  SDL_Surface* texture = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(prefaulted::waiting(), 0u);
  // SDL cleared it, as it does any new surface, and it is ordinary memory to free.
  const auto* px = static_cast<const Uint32*>(texture->pixels);
  EXPECT_EQ(px[0], 0u);
  EXPECT_EQ(px[std::size_t(w) * h - 1], 0u);
  SDL_FreeSurface(texture);
  SDL_FreeSurface(other);
  // Waiting blocks are bounded and can be let go.
  for (int i = 0; i < 5; ++i) prefaulted::prepare(prefaulted::softwareTextureBytes(w, h));
  EXPECT_EQ(prefaulted::waiting(), 2u);
  prefaulted::releaseWaiting();
  EXPECT_EQ(prefaulted::waiting(), 0u);
}

TEST(PrefaultedMemory, LargeBlocksSdlFreesAreGivenBackLaterAndSmallOnesAtOnce) {
  prefaulted::install();
  const std::size_t before = prefaulted::lateFrees();
  for (int i = 0; i < 50; ++i) SDL_free(SDL_malloc(1000));
  // Surfaces of the map's picture and of a frame's stand-in size.
  for (int i = 0; i < 3; ++i) {
    SDL_Surface* big = SDL_CreateRGBSurfaceWithFormat(0, 3883, 2048, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(big, nullptr);
    static_cast<Uint32*>(big->pixels)[0] = 0xFF00FF00u;
    SDL_FreeSurface(big);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (prefaulted::lateFrees() < before + 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(prefaulted::lateFrees(), before + 3);
}

}  // namespace
}  // namespace wompel
