// A small PNG reader for tests that check pictures: every colour type of
// 8 bits or less per sample, non-interlaced, decoded to RGB pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct PngImage {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;   // row by row
  Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// False (with `why`) for anything that is not such a PNG.
bool ReadPng(const std::string& path, PngImage& img, std::string& why);
