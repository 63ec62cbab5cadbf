/*
 * Decodes a PNG file into RGB pixels. ReadPng walks the chunks to collect header, palette and
 * compressed data, has Inflate unpack the data in one go, then undoes the row filters and turns
 * samples into colours line by line. A failing return sets why, and img may already hold the new
 * size by then.
 */
#include "support/pngread.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "support/tempdir.h"

namespace {

// Reads a big-endian number; the caller must make sure that four bytes exist from at.
uint32_t Be32(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8) | static_cast<uint8_t>(s[at + 3]);
}

// Appends the unpacked stream to out. The loop ends at the end of the stream or at an error;
// cut-off input ends it too, since inflate reports Z_BUF_ERROR once it can make no progress.
bool Inflate(const std::string& in, std::string& out) {
  z_stream z = {};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buf[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a=10, b=20, c=15 the
// estimate is 15, so c wins with distance 0.
uint8_t Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

}  // namespace

bool ReadPng(const std::string& path, PngImage& img, std::string& why) {
  std::string s;
  if (!ReadTextFile(path, s) || s.size() < 8 || s.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    why = "not a PNG file";
    return false;
  }
  int depth = 0, type = 0;
  std::string idat;
  std::vector<Rgb> palette;
  for (size_t at = 8; at + 12 <= s.size();) {
    uint32_t len = Be32(s, at);
    std::string kind = s.substr(at + 4, 4);
    // A chunk that claims more bytes than the file has ends the walk; decoding goes on with what
    // was collected so far.
    if (at + 12 + len > s.size()) break;
    std::string data = s.substr(at + 8, len);
    if (kind == "IHDR") {
      img.width = static_cast<int>(Be32(data, 0));
      img.height = static_cast<int>(Be32(data, 4));
      depth = static_cast<uint8_t>(data[8]);
      type = static_cast<uint8_t>(data[9]);
      if (data[12] != 0) {
        why = "interlaced";
        return false;
      }
    } else if (kind == "PLTE") {
      for (size_t i = 0; i + 2 < data.size(); i += 3)
        palette.push_back({static_cast<uint8_t>(data[i]), static_cast<uint8_t>(data[i + 1]), static_cast<uint8_t>(data[i + 2])});
    } else if (kind == "IDAT") {
      // One compressed stream may be split over several IDAT chunks, so they are joined before
      // unpacking.
      idat += data;
    }
    at += 12 + len;
  }
  // Samples per pixel for each colour type; 0 marks a type that is rejected below.
  int channels = type == 2 ? 3 : type == 6 ? 4 : type == 3 || type == 0 ? 1 : type == 4 ? 2 : 0;
  if (channels == 0 || depth > 8 || img.width <= 0 || img.height <= 0) {
    why = "unsupported colour type or depth";
    return false;
  }
  std::string raw;
  if (!Inflate(idat, raw)) {
    why = "bad image data";
    return false;
  }
  size_t bitsPerPixel = static_cast<size_t>(channels) * depth;
  // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
  size_t stride = (static_cast<size_t>(img.width) * bitsPerPixel + 7) / 8;
  // Filters look back by whole bytes, so pixels smaller than a byte still use a distance of 1.
  size_t bpp = std::max<size_t>(1, bitsPerPixel / 8);
  if (raw.size() < (stride + 1) * img.height) {
    why = "short image data";
    return false;
  }
  // The first row has no row above it and is filtered against zeros.
  std::vector<uint8_t> prev(stride, 0), cur(stride);
  img.pixels.clear();
  for (int y = 0; y < img.height; ++y) {
    const uint8_t* line = reinterpret_cast<const uint8_t*>(raw.data()) + y * (stride + 1);
    uint8_t filter = line[0];
    for (size_t i = 0; i < stride; ++i) {
      // Left, above and upper left, taken from bytes already unfiltered; outside the picture they
      // count as 0.
      int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      uint8_t x = line[1 + i];
      switch (filter) {
        // The sums wrap at 256: 250 + 10 gives 4.
        case 1: x = static_cast<uint8_t>(x + a); break;
        case 2: x = static_cast<uint8_t>(x + b); break;
        case 3: x = static_cast<uint8_t>(x + (a + b) / 2); break;
        case 4: x = static_cast<uint8_t>(x + Paeth(a, b, c)); break;
        default: break;
      }
      cur[i] = x;
    }
    for (int px = 0; px < img.width; ++px) {
      auto sample = [&](int ch) -> uint8_t {
        // Samples are packed from the high bits down. At depth 2 with one channel, pixel 3 starts
        // at bit 6 and is shifted by 8 - 2 - 6 = 0, the lowest two bits.
        size_t bit = (static_cast<size_t>(px) * channels + ch) * depth;
        uint8_t byte = cur[bit / 8];
        return static_cast<uint8_t>((byte >> (8 - depth - bit % 8)) & ((1 << depth) - 1));
      };
      if (type == 3) {
        uint8_t idx = sample(0);
        // An index beyond the palette becomes black.
        img.pixels.push_back(idx < palette.size() ? palette[idx] : Rgb{});
      } else if (channels >= 3) {
        img.pixels.push_back({sample(0), sample(1), sample(2)});
      } else {
        // Stretches grey to 0..255: at depth 2, sample 2 becomes 2 * 255 / 3 = 170. An alpha
        // sample, if there is one, is ignored.
        uint8_t g = static_cast<uint8_t>(sample(0) * 255 / ((1 << depth) - 1));
        img.pixels.push_back({g, g, g});
      }
    }
    prev = cur;
  }
  return true;
}
