/*
 * Turns Box2D contacts of sensor fixtures into trigger enter, stay and exit calls on behaviours.
 * The contact callbacks only count touching fixtures per pair of colliders; dispatch reads those
 * counts after the step and makes the calls. Overlaps that end outside a step are queued as exits
 * instead. Behaviours may change colliders in the middle of a report, so entries are marked,
 * copied or taken out before the calls run.
 */
#include "platform/physics/PhysicsWorldImpl.h"

namespace wompel {

bool PhysicsWorld::Impl::ShouldCollide(b2Fixture* fa, b2Fixture* fb) {
  Collider2D* a = colliderOf(fa);
  Collider2D* b = colliderOf(fb);
  if (!a || !b) return true;
  int la = a->layer(), lb = b->layer();
  if (la < 0 || la >= Layers::kCount || lb < 0 || lb >= Layers::kCount) return true;
  // Each layer has a word with one bit per other layer: with bit 3 set in ignore[2], layers 2 and
  // 3 pass through each other.
  return ((ignore[la] >> lb) & 1u) == 0;
}

bool PhysicsWorld::Impl::sensorPair(b2Contact* contact, Collider2D*& a, Collider2D*& b) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  if (!fa->IsSensor() && !fb->IsSensor()) return false;
  a = colliderOf(fa);
  b = colliderOf(fb);
  if (!a || !b || a == b) return false;
  // The lower id goes first, so a pair has the same key whichever fixture Box2D names first.
  if (a->id_ > b->id_) std::swap(a, b);
  return true;
}

void PhysicsWorld::Impl::BeginContact(b2Contact* contact) {
  Collider2D *a, *b;
  if (!sensorPair(contact, a, b)) return;
  Pair& p = pairs[{a->id_, b->id_}];
  if (p.contacts == 0) {
    p.a = a;
    p.b = b;
  }
  // Colliders can have several fixtures: if two of them touch, the count is 2 and the overlap
  // lasts until both have let go.
  ++p.contacts;
}

void PhysicsWorld::Impl::EndContact(b2Contact* contact) {
  Collider2D *a, *b;
  if (!sensorPair(contact, a, b)) return;
  auto it = pairs.find({a->id_, b->id_});
  if (it == pairs.end() || it->second.ended || --it->second.contacts > 0) return;
  // The entry stays at zero, so an overlap that ends and begins again within one step goes on
  // without an exit and a second enter.
  if (inStep) return;  // the scan after the step reports it
  if (it->second.reported && !quiet) ended.push_back({a, b});
  if (dispatching) {
    it->second.ended = true;  // the reports in progress hold on to it
  } else {
    pairs.erase(it);
  }
}

void PhysicsWorld::Impl::SayGoodbye(b2Joint* joint) {
  auto* j = reinterpret_cast<WheelJoint2D*>(joint->GetUserData().pointer);
  if (j && j->joint_ == joint) {
    j->joint_ = nullptr;
    // Keeps tryConnect from making the joint again after Box2D destroyed it along with a body.
    j->broken_ = true;
  }
}

void PhysicsWorld::Impl::SayGoodbye(b2Fixture* fixture) {
  if (Collider2D* c = colliderOf(fixture)) {
    auto& fs = c->fixtures_;
    fs.erase(std::remove(fs.begin(), fs.end(), fixture), fs.end());
  }
}

void PhysicsWorld::Impl::receivers(Collider2D& c, std::vector<Behaviour*>& out) {
  GameObject& o = c.gameObject();
  const auto& own = o.behaviours();
  out.assign(own.begin(), own.end());
  // The body's object hears of it too, unless it is the collider's own object, whose behaviours
  // would then be called twice.
  if (c.owner_ && &c.owner_->gameObject() != &o) {
    const auto& body = c.owner_->gameObject().behaviours();
    out.insert(out.end(), body.begin(), body.end());
  }
}

void PhysicsWorld::Impl::call(Report kind, Behaviour& b, Collider2D& other) {
  switch (kind) {
    case Report::Enter: b.onTriggerEnter2D(other); break;
    case Report::Stay: b.onTriggerStay2D(other); break;
    case Report::Exit: b.onTriggerExit2D(other); break;
  }
}

void PhysicsWorld::Impl::deliver(Report kind, Collider2D* a, Collider2D* b, const Pair* pair) {
  if (quiet) return;
  // Nested reports (a behaviour switching a collider off mid-report) get their own lists.
  std::vector<Behaviour*> sideA, sideB;
  // The outermost report reuses the shared lists; a nested one must not, because the outer loop is
  // still walking them.
  bool outer = !delivering;
  std::vector<Behaviour*>& ra = outer ? receiversA : sideA;
  std::vector<Behaviour*>& rb = outer ? receiversB : sideB;
  receivers(*a, ra);
  receivers(*b, rb);
  if (ra.empty() && rb.empty()) return;
  delivering = true;
  // Exits pass no pair and reach everyone; enter and stay reports stop as soon as a receiver has
  // ended the overlap.
  auto stillOn = [&] { return !pair || (pair->contacts > 0 && !pair->ended); };
  auto send = [&](std::vector<Behaviour*>& to, Collider2D& other) {
    for (Behaviour* x : to) {
      if (!stillOn()) return false;
      if (x->isAlive() && x->isActiveAndEnabled()) call(kind, *x, other);
    }
    return true;
  };
  if (send(ra, *b)) send(rb, *a);
  if (outer) delivering = false;
}

void PhysicsWorld::Impl::dispatch() {
  std::vector<Ended> exits;
  exits.swap(ended);
  for (auto& e : exits) deliver(Report::Exit, e.a, e.b);

  // Overlaps that end while the reports run stay in the map (marked) until
  // the reports are done, so the walks below never lose their place.
  dispatching = true;
  for (auto it = pairs.begin(); it != pairs.end();) {
    if (it->second.ended || it->second.contacts > 0) {
      ++it;
      continue;
    }
    // Copied and erased before the call, so the report does not depend on the entry.
    Pair gone = it->second;
    it = pairs.erase(it);
    if (gone.reported) deliver(Report::Exit, gone.a, gone.b);
  }
  for (auto& [key, p] : pairs) {
    if (p.ended || p.contacts <= 0 || p.reported) continue;
    // Set before the call, so an overlap ended by one of its own enter receivers still gets its
    // exit.
    p.reported = true;
    p.enteredStep = steps;
    deliver(Report::Enter, p.a, p.b, &p);
  }
  for (auto& [key, p] : pairs) {
    // Pairs entered in this step are skipped; their first stay comes one step later.
    if (p.ended || p.contacts <= 0 || !p.reported || p.enteredStep == steps) continue;
    deliver(Report::Stay, p.a, p.b, &p);
  }
  dispatching = false;
  std::erase_if(pairs, [](const auto& kv) { return kv.second.ended; });
}

void PhysicsWorld::Impl::flushExitsOf(Collider2D& c) {
  std::vector<Ended> mine;
  auto keep = std::partition(ended.begin(), ended.end(), [&](const Ended& e) { return e.a != &c && e.b != &c; });
  mine.assign(keep, ended.end());
  // Taken out of the queue before the calls, which may add new exits to it.
  ended.erase(keep, ended.end());
  for (auto& e : mine) deliver(Report::Exit, e.a, e.b);
}

void PhysicsWorld::Impl::dropExitsOf(Collider2D& c) {
  ended.erase(std::remove_if(ended.begin(), ended.end(), [&](const Ended& e) { return e.a == &c || e.b == &c; }),
              ended.end());
}

}  // namespace wompel
