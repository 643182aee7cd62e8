// Components and their ownership, and the memory stream.
#include "vcl/Classes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "NameCompare.h"
#include "vcl/TypInfo.h"

// ---- TPersistent ----

const TClassInfo& TPersistent::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c;
    c.Name = "TPersistent";
    return c;
  }();
  return info;
}

const TClassInfo* TPersistent::ClassInfo() const { return &StaticClassInfo(); }

// ---- TComponent ----

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
  state_ << csDestroying;
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  // Each child is taken off the list before it is deleted, so its own
  // destructor finds nothing to remove and a child that deletes a sibling
  // from its destructor still leaves the list consistent.
  while (!components_.empty()) {
    TComponent* child = components_.back();
    components_.pop_back();
    child->owner_ = nullptr;
    delete child;
  }
}

void TComponent::InsertComponent(TComponent* child) {
  components_.push_back(child);
  // A component created by a designer's component is in design mode from
  // the start, before its own constructor runs.
  if (state_.Contains(csDesigning)) child->SetDesigning(true);
}

void TComponent::RemoveComponent(TComponent* child) {
  auto it = std::find(components_.begin(), components_.end(), child);
  if (it != components_.end()) components_.erase(it);
}

void TComponent::SetName(const String& name) { name_ = name; }

TComponent* TComponent::FindComponent(const String& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_) {
    if (vcl_detail::SameName(c->Name(), name)) return c;
  }
  return nullptr;
}

void TComponent::SetDesigning(bool designing) {
  if (designing) {
    state_ << csDesigning;
  } else {
    state_ >> csDesigning;
  }
  for (TComponent* child : components_) child->SetDesigning(designing);
}

// Name is not a property here: a form description carries it in each
// object's header line.
VCL_CLASS_INFO(TComponent, TPersistent, [](TClassInfo& c) {
  c.Properties = {prop::Integer<TComponent, int>("Tag", &TComponent::Tag, &TComponent::SetTag)};
})

// ---- TMemoryStream ----

namespace {
const char kExpandFailed[] = "Out of memory while expanding memory stream";
}

TMemoryStream::~TMemoryStream() { std::free(memory_); }

void TMemoryStream::SetSize(std::size_t newSize) {
  // The new block is taken while the old one is still held, so the block
  // always moves on a resize: callers that cached Memory() (the capture
  // control's pixel pointer) see a stale pointer at once instead of one that
  // happens to stay valid. The old contents are not kept.
  void* fresh = newSize ? std::malloc(newSize) : nullptr;
  std::free(memory_);
  memory_ = fresh;
  if (newSize && !fresh) {
    size_ = 0;
    position_ = 0;
    throw EOutOfMemory(kExpandFailed);
  }
  size_ = newSize;
  position_ = std::min(position_, size_);
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  if (count > SIZE_MAX - position_) throw EOutOfMemory(kExpandFailed);
  const std::size_t end = position_ + count;
  if (end > size_) {
    void* grown = std::realloc(memory_, end);
    if (!grown) throw EOutOfMemory(kExpandFailed);
    // Bytes between the old end and a position set beyond it read as zero.
    if (position_ > size_) std::memset(static_cast<char*>(grown) + size_, 0, position_ - size_);
    memory_ = grown;
    size_ = end;
  }
  std::memcpy(static_cast<char*>(memory_) + position_, buffer, count);
  position_ = end;
  return count;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  if (position_ >= size_) return 0;
  const std::size_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, static_cast<const char*>(memory_) + position_, n);
  position_ += n;
  return n;
}
