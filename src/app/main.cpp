// wompelcar: the game. Everything but this entry point lives in libraries the tests link.
#include <iostream>
#include <string>
#include <vector>

#include "app/HeadlessRunner.h"
#include "platform/ProcessMemory.h"
#include "platform/present/PrefaultedMemory.h"

int main(int argc, char** argv) {
  wompel::keepLargeBlocksOutOfTheHeap();
  wompel::prefaulted::install();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return wompel::runGame(argc > 0 ? argv[0] : "wompelcar", args, std::cout, std::cerr);
}
