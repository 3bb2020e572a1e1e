/*
 * Maps each parameter type to one archive call or to a named group of calls, so that an owning
 * item can list a parameter like any other field. Composite types open a group, hand each part to
 * a simpler overload or to the Vector helper, and close the group again. Parameters come in by
 * non-const reference because loading writes into them.
 */
#include "params/param_fields.h"

namespace {

void Vector(ItemArchive& a, const char* name, Vector3& v) {
  a.BeginGroup(name);
  a.Float("x", v.x);
  a.Float("y", v.y);
  a.Float("z", v.z);
  a.EndGroup();
}

}  // namespace

void Field(ItemArchive& a, const char* name, MediaParamTB<int>& param) {
  a.DWord(name, param.value);
}

void Field(ItemArchive& a, const char* name, MediaParamTB<unsigned int>& param) {
  a.UInt(name, param.value);
}

void Field(ItemArchive& a, const char* name, MediaColor& param) { a.Int(name, param.value); }

void Field(ItemArchive& a, const char* name, MediaParamTB<float>& param) {
  a.Float(name, param.value);
}

void Field(ItemArchive& a, const char* name, MediaParamTB<Vector3>& param) {
  Vector(a, name, param.value);
}

void Field(ItemArchive& a, const char* name, MediaParamTB<IntPoint>& param) {
  a.Coords(name, param.value);
}

void Field(ItemArchive& a, const char* name, MediaParamTB<ds_string>& param) {
  a.String(name, param.value);
}

void Field(ItemArchive& a, const char* name, MediaRectangle& rect) {
  a.BeginGroup(name);
  Field(a, "left", rect.left);
  Field(a, "right", rect.right);
  Field(a, "top", rect.top);
  Field(a, "bottom", rect.bottom);
  Field(a, "spareA", rect.spareA);
  Field(a, "spareB", rect.spareB);
  a.EndGroup();
}

void Field(ItemArchive& a, const char* name, MediaQuad& quad) {
  static const char* const kCorners[4] = {"corner0", "corner1", "corner2", "corner3"};
  a.BeginGroup(name);
  // The index ties name to corner: i = 2 stores quad.corners[2].value as the group "corner2".
  for (int i = 0; i < 4; ++i) Vector(a, kCorners[i], quad.corners[i].value);
  a.EndGroup();
}
