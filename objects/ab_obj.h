#pragma once
// The runtime object base: what a slide updates and draws every frame. It
// owns the copy of its description that it drives.

#include <cstdint>
#include <memory>

#include "objects/ab_obj_constructor.h"

class DS_2D_Light;

class DS_ABObj {
 public:
  explicit DS_ABObj(std::unique_ptr<DS_ABObj_Constructor> description = nullptr)
      : description(std::move(description)) {}
  DS_ABObj(const DS_ABObj&) = delete;
  DS_ABObj& operator=(const DS_ABObj&) = delete;
  virtual ~DS_ABObj() = default;

  virtual void Draw(DS_2D_Light& renderer) = 0;
  // `t`: the scene time in seconds; objects derive their own time steps.
  virtual void Update(float t) = 0;
  // The canvas size changed: recompute pixel placement.
  virtual void ApplyViewRect() = 0;
  // 1 when the object's slide becomes current, 0 when it stops being current.
  virtual void SetSlideActive(bool /*active*/) {}
  // True: the object reads a fresh copy of the scene drawn so far.
  virtual bool NeedsSceneTexture() const { return false; }
  // Sounds play once on it; other objects ignore it.
  virtual void NotifyC(int32_t /*arg*/) {}
  virtual bool HitTest(float /*x*/, float /*y*/) const { return false; }

  std::unique_ptr<DS_ABObj_Constructor> description;
  uint8_t enabled = 1;
};
