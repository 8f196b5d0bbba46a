#pragma once
// Textures of the software renderer are plain memory that SDL allocates and
// clears on the frame that makes them. For a picture of tens of MB (the level
// map) the first touch of its fresh pages alone took 15 ms of that frame. A
// worker that has finished such a picture prepares a block of the texture's
// size with its pages touched; SDL's next allocation of that size takes it.
// Freeing such a block (a dropped picture) happens on a thread of its own,
// which also reads the pages of the large blocks SDL holds every second so a
// picture kept but not drawn for a while is as quick to draw as the others.
#include <cstddef>

namespace wompel::prefaulted {

// Routes SDL's allocations through here (plain malloc and free otherwise).
// Call once, early; memory SDL took before stays valid (the same allocator).
void install();
bool installed();
// Any thread: a block of `bytes` with its pages touched, for the next
// allocation of about that size. At most two wait at once; older ones go.
void prepare(std::size_t bytes);
// What SDL's software renderer allocates for a width x height 32-bit texture.
std::size_t softwareTextureBytes(int width, int height);
// Blocks prepared and not yet taken (tests).
std::size_t waiting();
// Frees the blocks no allocation took (their pictures were dropped).
void releaseWaiting();
// How many large blocks SDL freed the freeing thread has given back (tests).
std::size_t lateFrees();
// Large blocks SDL holds now, and how often their pages were read (tests).
std::size_t largeBlocks();
std::size_t readRounds();

}  // namespace wompel::prefaulted
