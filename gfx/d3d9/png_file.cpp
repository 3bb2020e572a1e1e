/*
 * Drops the alpha bytes of a read-back image and writes the rest as a PNG.
 */
#include "gfx/d3d9/png_file.h"

#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

bool WritePng(const std::string& path, const gfx::RgbaImage& image) {
  // A 2 by 2 image must hold exactly 16 bytes. The size_t factor widens the product, and the check
  // keeps the copy loop within both buffers.
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != size_t{image.width} * image.height * 4) {
    return false;
  }
  std::vector<uint8_t> rgb(size_t{image.width} * image.height * 3);
  for (size_t i = 0, j = 0; i < image.rgba.size(); i += 4, j += 3) {
    rgb[j] = image.rgba[i];
    rgb[j + 1] = image.rgba[i + 1];
    rgb[j + 2] = image.rgba[i + 2];
  }
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  return stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}
