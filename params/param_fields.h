#pragma once
// The stored forms of parameters. A parameter has no header of its own: the
// owning item lists it among its fields, and only `value` is stored. Loading
// writes `value` directly without notifying anyone, so derived fields stay
// as they were until the item is copied (copying recomputes them).
//
// Types derived from MediaParamT<unsigned int> (MediaDirection, UINTSclaleTo,
// MediaFloat, MediaSpeedParam) store as that base: one UInt.

#include "doc/item_archive.h"
#include "params/media_param.h"

// One DWord, read as a signed integer.
void Field(ItemArchive& a, const char* name, MediaParamTB<int>& param);
// One UInt.
void Field(ItemArchive& a, const char* name, MediaParamTB<unsigned int>& param);
// One Int, taken as the colour value.
void Field(ItemArchive& a, const char* name, MediaColor& param);
void Field(ItemArchive& a, const char* name, MediaParamTB<float>& param);
// A group of three Floats: x, y, z.
void Field(ItemArchive& a, const char* name, MediaParamTB<Vector3>& param);
// Coords: x, y.
void Field(ItemArchive& a, const char* name, MediaParamTB<IntPoint>& param);
void Field(ItemArchive& a, const char* name, MediaParamTB<ds_string>& param);
// A group of six DWords: left, right, top, bottom, spareA, spareB.
void Field(ItemArchive& a, const char* name, MediaRectangle& rect);
// A group of the four corners, each a group of three Floats.
void Field(ItemArchive& a, const char* name, MediaQuad& quad);
