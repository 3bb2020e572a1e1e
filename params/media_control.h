#pragma once
// Controllers: observers attached to one parameter. A parameter tells each of
// its controllers when its value changes; controllers keep derived values
// current (an undo mirror, a scaled result) or call a handler of the object
// that owns the parameter.
//
// The parameter types themselves are in params/media_param.h, which includes
// this header; code that binds handlers includes that one.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class MediaParam;
template <class T>
class MediaParamT;

class MediaControl {
 public:
  MediaControl() = default;
  // A controller belongs to the one parameter it was attached to.
  MediaControl(const MediaControl&) = delete;
  MediaControl& operator=(const MediaControl&) = delete;
  virtual ~MediaControl() = default;

  // The watched parameter is being destroyed; it must not be touched again.
  virtual void Detach() {}
  virtual bool QueryFlag() const { return false; }
  // The watched parameter changed; `source` is the controller that changed
  // it, or null.
  virtual void OnParamChanged(MediaControl* source) = 0;
};

// The history operations serve the authoring tool; the player only relies on
// the mirror being current.
class UndoCtrl : public MediaControl {
 public:
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void Record() = 0;
};

// Embedded in every MediaParamT<T>, always its first controller.
template <class T>
class UndoCtrlT final : public UndoCtrl {
 public:
  static constexpr size_t kMaxHistory = 20;

  explicit UndoCtrlT(MediaParamT<T>* owner) : owner(owner) {}

  void Detach() override { owner = nullptr; }
  void OnParamChanged(MediaControl*) override {
    if (owner) mirror = owner->value;
  }

  void Record() override {
    history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(cursor));
    history.insert(history.begin(), mirror);
    while (history.size() > kMaxHistory) history.pop_back();
    cursor = 0;
  }

  void Undo() override {
    if (history.empty() || cursor >= history.size()) return;
    std::swap(mirror, history[cursor]);
    ++cursor;
    PushMirrorToOwner();
  }

  void Redo() override {
    if (history.empty() || cursor == 0) return;
    --cursor;
    std::swap(mirror, history[cursor]);
    PushMirrorToOwner();
  }

  T mirror{};
  MediaParamT<T>* owner;
  std::vector<T> history;  // newest first
  size_t cursor = 0;       // the next entry Undo takes; entries before it are Redo's

 private:
  void PushMirrorToOwner() {
    if (!owner || mirror == owner->value) return;
    owner->value = mirror;
    owner->NotifyChanged(this);
  }
};

// A controller bound to one parameter of type P (any MediaParam type).
template <class P>
class MediaControlT : public MediaControl {
 public:
  MediaControlT() = default;
  ~MediaControlT() override {
    if (param) param->RemoveController(this);
  }

  void Detach() override { param = nullptr; }

  // Moves the controller to `p`: off the list of the parameter it watched
  // before, onto the end of p's list.
  void Attach(P& p) {
    if (param) param->RemoveController(this);
    param = &p;
    p.controllers.push_back(this);
  }

  P* param = nullptr;
};

template <class T>
class MediaParamTB;

// Calls target->*handler(value) whenever the parameter changes.
template <class T, class X>
class DS_FunLightCtrl final : public MediaControlT<MediaParamTB<T>> {
 public:
  using Handler = void (X::*)(T);

  DS_FunLightCtrl(X* target, Handler handler) : handler(handler), target(target) {}

  void OnParamChanged(MediaControl*) override {
    if (this->param) (target->*handler)(this->param->value);
  }

  Handler handler;
  X* target;
};

// Calls target->*handler() whenever the parameter (of any type) changes.
template <class X>
class DS_FunLightCtrl2 final : public MediaControlT<MediaParam> {
 public:
  using Handler = void (X::*)();

  DS_FunLightCtrl2(X* target, Handler handler) : handler(handler), target(target) {}

  void OnParamChanged(MediaControl*) override { (target->*handler)(); }

  Handler handler;
  X* target;
};

// The handler controllers an object has bound to parameters, its own or
// another object's. Declared after the parameters it binds, so that it goes
// first; a controller whose parameter went earlier has been detached and
// leaves it alone.
//
// The target is passed to Bind rather than kept as the bindings' owner, so a
// base class's bindings can serve handlers of derived classes too.
class ParamBindings {
 public:
  ParamBindings() = default;
  // Controllers are bound to one object's parameters; a copy of the object
  // binds its own.
  ParamBindings(const ParamBindings&) = delete;
  ParamBindings& operator=(const ParamBindings&) = delete;
  ~ParamBindings();

  // Attaches target->*handler(value) to `param` and calls it once at once
  // with the current value.
  template <class T, class X, class Y>
  void Bind(MediaParamTB<T>& param, X* target, void (Y::*handler)(T)) {
    Keep(std::make_unique<DS_FunLightCtrl<T, Y>>(target, handler), param);
  }

  // Attaches target->*handler() to `param` and calls it once at once.
  template <class X, class Y>
  void Bind(MediaParam& param, X* target, void (Y::*handler)()) {
    Keep(std::make_unique<DS_FunLightCtrl2<Y>>(target, handler), param);
  }

  const std::vector<std::unique_ptr<MediaControl>>& Controllers() const { return controllers_; }

 private:
  template <class C, class P>
  void Keep(std::unique_ptr<C> ctrl, P& param) {
    ctrl->Attach(param);
    ctrl->OnParamChanged(nullptr);
    controllers_.push_back(std::move(ctrl));
  }

  std::vector<std::unique_ptr<MediaControl>> controllers_;
};
