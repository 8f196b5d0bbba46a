// A block prepared for a large texture is what SDL's allocation of that
// texture gets; other sizes and small allocations go to malloc as before.
// Large blocks SDL frees are given back on a thread of their own, which reads
// the pages of those it holds now and then.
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

TEST(PrefaultedMemory, TheLargeBlocksSdlHoldsAreKnownUntilFreedAndKeepTheirBytesWhenTheyGrow) {
  prefaulted::install();
  const std::size_t before = prefaulted::largeBlocks();
  SDL_Surface* big = SDL_CreateRGBSurfaceWithFormat(0, 3883, 2048, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(big, nullptr);
  auto* small = static_cast<unsigned char*>(SDL_malloc(1000));
  EXPECT_EQ(prefaulted::largeBlocks(), before + 1);  // the picture, not the small one
  // The thread reads the held pages while the picture is in use.
  const std::size_t rounds = prefaulted::readRounds();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (prefaulted::readRounds() < rounds + 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(prefaulted::readRounds(), rounds + 2);

  // Grown or shrunk, a block keeps its bytes and stays known under its new address.
  const std::size_t bytes = std::size_t(8) << 20;
  auto* grown = static_cast<unsigned char*>(SDL_realloc(small, bytes));
  ASSERT_NE(grown, nullptr);
  for (std::size_t at = 0; at < bytes; at += 4096) grown[at] = static_cast<unsigned char>(at >> 12);
  EXPECT_EQ(prefaulted::largeBlocks(), before + 2);
  auto* moved = static_cast<unsigned char*>(SDL_realloc(grown, bytes * 2));
  ASSERT_NE(moved, nullptr);
  for (std::size_t at = 0; at < bytes; at += 4096) ASSERT_EQ(moved[at], static_cast<unsigned char>(at >> 12)) << at;
  auto* shrunk = static_cast<unsigned char*>(SDL_realloc(moved, 100));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(shrunk[0], 0u);
  EXPECT_EQ(prefaulted::largeBlocks(), before + 1);
  SDL_free(shrunk);
  SDL_FreeSurface(big);
  EXPECT_EQ(prefaulted::largeBlocks(), before);
}

}  // namespace
}  // namespace wompel
