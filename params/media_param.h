#pragma once
// Parameters: the editable, animatable properties of scene items. Each holds
// one typed value and an ordered list of attached controllers, which SetValue
// tells about every change. Parameters are members of their items and are
// stored by value only (params/param_fields.h); derived fields (scaled
// results, direction axes) are recomputed when an item is copied.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "common/checked.h"  // TruncateToInt32, for the alpha byte
#include "common/ds_string.h"
#include "common/math.h"
#include "doc/archive.h"  // IntPoint, the value of point parameters
#include "params/media_control.h"

class MediaParam {
 public:
  MediaParam() = default;
  // A copy starts with no controllers: they watch the original.
  MediaParam(const MediaParam&) {}
  // Assigning would have to decide what happens to both sides' controllers;
  // items change values through SetValue instead.
  MediaParam& operator=(const MediaParam&) = delete;
  // Detaches every controller still attached, in list order.
  virtual ~MediaParam();

  // Interactive editing belongs to the authoring tool; the player has none.
  virtual void EditValue(void* window, MediaControl* source);

  // Tells every controller but `source` that the value changed, in attach order.
  void NotifyChanged(MediaControl* source);
  // Removes every occurrence of `ctrl` from the list.
  void RemoveController(MediaControl* ctrl);

  std::vector<MediaControl*> controllers;  // not owned
};

template <class T>
class MediaParamTB : public MediaParam {
 public:
  MediaParamTB() = default;
  explicit MediaParamTB(const T& initial) : value(initial) {}
  MediaParamTB(const MediaParamTB& other) : MediaParam(other), value(other.value) {}

  // Stores `v` and notifies every controller but `source`, unless it is the
  // value already held.
  void SetValue(const T& v, MediaControl* source = nullptr) {
    if (v == value) return;
    value = v;
    NotifyChanged(source);
  }

  T value{};
};

// A parameter with an undo controller, always its first controller.
template <class T>
class MediaParamT : public MediaParamTB<T> {
 public:
  MediaParamT() { AttachUndo(); }
  explicit MediaParamT(const T& initial) : MediaParamTB<T>(initial) { AttachUndo(); }
  MediaParamT(const MediaParamT& other) : MediaParamTB<T>(other) { AttachUndo(); }
  // The undo controller is a member and dies before the base walks the list.
  ~MediaParamT() override { this->RemoveController(&undo); }

  UndoCtrlT<T> undo{this};

 private:
  void AttachUndo() {
    this->controllers.push_back(&undo);
    undo.OnParamChanged(nullptr);
  }
};

// A Windows colour value: red in the lowest byte, then green, then blue; the
// top byte is ignored.
class MediaColor : public MediaParamT<uint32_t> {
 public:
  using MediaParamT<uint32_t>::MediaParamT;
};

// An angle in whole degrees with the unit X and Y axes rotated by it about Z.
//
// The parameter watches itself so the axes follow every SetValue, not only
// construction and copying: handlers that read them after a change must not
// see the previous angle.
class MediaDirection : public MediaParamT<unsigned int>,
                       public MediaControlT<MediaParamT<unsigned int>> {
 public:
  MediaDirection() { WatchSelf(); }
  explicit MediaDirection(unsigned int degrees) : MediaParamT(degrees) { WatchSelf(); }
  MediaDirection(const MediaDirection& other) : MediaParamT(other), MediaControlT() { WatchSelf(); }

  void OnParamChanged(MediaControl* source) override;

  Vector4 axisX{1, 0, 0, 1};
  Vector4 axisY{0, 1, 0, 1};

 private:
  void WatchSelf() {
    Attach(*this);
    MediaDirection::OnParamChanged(nullptr);
  }
};

// An authored unsigned value (a slider position) with a derived result that
// the parameter keeps current by watching itself. Owners that change `scale`
// or `offset` call OnParamChanged(nullptr) to recompute.
template <class T>
class UINTSclaleTo : public MediaParamT<unsigned int>,
                     public MediaControlT<MediaParamT<unsigned int>> {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, unsigned char>);

 public:
  UINTSclaleTo() { WatchSelf(); }
  explicit UINTSclaleTo(unsigned int initial, float scale = 1.0f, float offset = 0.0f)
      : MediaParamT(initial), scale(scale), offset(offset) {
    WatchSelf();
  }
  // The result is first computed from 0; the copied value then arrives
  // through SetValue, which is what brings a freshly loaded description's
  // results up to date.
  UINTSclaleTo(const UINTSclaleTo& other)
      : MediaParamT(), MediaControlT(), scale(other.scale), offset(other.offset) {
    WatchSelf();
    SetValue(other.value);
  }

  void OnParamChanged(MediaControl*) override {
    const float sum = offset + scale * static_cast<float>(value);
    if constexpr (std::is_same_v<T, float>) {
      result = sum;
    } else {
      result = static_cast<unsigned char>(TruncateToInt32(sum));  // the low byte
    }
  }

  T result{};
  float scale = 1.0f;
  float offset = 0.0f;

 private:
  void WatchSelf() {
    Attach(*this);
    UINTSclaleTo::OnParamChanged(nullptr);
  }
};

// Behaves exactly as UINTSclaleTo<float>; the documents know it as a type of
// its own.
template <class V>
class MediaFloat;

template <>
class MediaFloat<unsigned int> : public UINTSclaleTo<float> {
 public:
  using UINTSclaleTo<float>::UINTSclaleTo;
};

// A speed slider that also runs its own clock: each Advance adds the elapsed
// time, capped at 0.2 seconds, times the speed factor `result`.
class MediaSpeedParam : public UINTSclaleTo<float> {
 public:
  using UINTSclaleTo<float>::UINTSclaleTo;

  // `t` is the absolute time in seconds.
  void Advance(float t);

  float lastStep = 0;
  float localTime = 0;
  float lastTime = 0;
};

// An axis-aligned rectangle in pixels (y grows downward). The rectangle has
// no value of its own; owners attach controllers to the edges.
class MediaRectangle : public MediaParam {
 public:
  // Whether the screen point (x, y), taken through the current screen
  // mapping (params/screen_mapping.h), lies inside; all edges inclusive.
  bool Contains(float x, float y) const;

  MediaParamT<int> left;
  MediaParamT<int> right;
  MediaParamT<int> top;
  MediaParamT<int> bottom;
  // Stored and copied with the rectangle; owners give them their own meaning.
  MediaParamTB<int> spareA;
  MediaParamTB<int> spareB;
};

// Four 3D corner points; owners keep them in triangle-strip order:
// bottom-left, top-left, bottom-right, top-right.
class MediaQuad : public MediaParam {
 public:
  // Writes the corners around `centre` without notifying anyone.
  void SetCentered(const Vector3& centre, float w, float h);

  MediaParamTB<Vector3> corners[4];
};
