#pragma once
// Weak handles. Every object and component owns a life token; a Ref reads as
// empty as soon as its target is removed, so a stored handle never dangles.
#include <memory>
#include <type_traits>

namespace wompel {

struct LifeToken {
  bool alive = true;
};

class Trackable {
public:
  Trackable() : token_(std::make_shared<LifeToken>()) {}
  Trackable(const Trackable&) = delete;
  Trackable& operator=(const Trackable&) = delete;
  virtual ~Trackable() { token_->alive = false; }

  const std::shared_ptr<LifeToken>& lifeToken() const { return token_; }
  // False once the engine has removed the target (end of frame), even while
  // its memory is still being torn down.
  bool isAlive() const { return token_->alive; }

protected:
  void markDead() { token_->alive = false; }

private:
  std::shared_ptr<LifeToken> token_;
};

template <class T>
class Ref {
public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { reset(target); }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) {
    reset(other.get());
  }

  void reset(T* target = nullptr) {
    ptr_ = target;
    if (target) {
      token_ = static_cast<const Trackable*>(target)->lifeToken();
    } else {
      token_.reset();
    }
  }
  Ref& operator=(T* target) {
    reset(target);
    return *this;
  }

  T* get() const { return (token_ && token_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

private:
  T* ptr_ = nullptr;
  std::shared_ptr<LifeToken> token_;
};

}  // namespace wompel
