#pragma once
// The physics module declares the collider; the core only needs the name for
// the trigger hooks of behaviours.
namespace wompel {
class Collider2D;
}
