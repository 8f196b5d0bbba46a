#pragma once
// The user data folder lives in IndexedDB: the page mounts it before main and
// reads it in; every write that must be durable is saved back before it is
// reported done (writeFileAtomically calls persistUserFiles).
#include <optional>
#include <string>

namespace wompel::web {

// Saves the data folder to IndexedDB. On a worker thread it waits until the
// browser has stored it (false with a message when the browser refused, e.g.
// storage full); on the main thread, which must not block, it starts the save
// and returns true. Without persistent storage it does nothing and returns true.
bool persistUserFiles(std::string* error);

// Why progress cannot be kept (IndexedDB blocked or unavailable), or nullopt.
std::optional<std::string> storageProblem();

}  // namespace wompel::web
