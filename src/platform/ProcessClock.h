#pragma once
// Milliseconds since this program started: since the launch instant a launcher
// passes in WOMPEL_LAUNCH_NS (nanoseconds since the epoch, read just before it
// started us, so loading the program counts too), else since the program's
// static initialisation.
namespace wompel {

double millisSinceProcessStart();

}  // namespace wompel
