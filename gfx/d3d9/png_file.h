#pragma once
// PNG files of read-back frames.

#include <string>

#include "gfx/device.h"

// Writes the image's colour channels (no alpha: the back buffer keeps none).
bool WritePng(const std::string& path, const gfx::RgbaImage& image);
