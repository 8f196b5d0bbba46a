// wompelcar: the game. Everything but this entry point lives in libraries the tests link.
#include <iostream>
#include <string>
#include <vector>

#include "app/EmbeddedServer.h"
#include "app/HeadlessRunner.h"
#ifndef __EMSCRIPTEN__
#include "verify/RunVerification.h"
#endif
#include "platform/ProcessMemory.h"
#include "platform/present/PrefaultedMemory.h"

int main(int argc, char** argv) {
  wompel::keepLargeBlocksOutOfTheHeap();
  wompel::prefaulted::install();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#ifndef __EMSCRIPTEN__
  // The embedded server runs uploaded races again like the real one (the browser build has none).
  wompel::EmbeddedServer::setVerifierFactory([](const std::string& assetDir) {
    return std::make_shared<wompel::EngineRunVerifier>(assetDir, 2);
  });
#endif
  return wompel::runGame(argc > 0 ? argv[0] : "wompelcar", args, std::cout, std::cerr);
}
