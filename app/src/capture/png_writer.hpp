#pragma once
// An RGBA picture as a PNG file, written for speed: zlib's fastest level, each row filtered
// with None or Sub (whichever leaves the smaller residuals), and the rows compressed in strips
// on several threads, joined into the one zlib stream the file holds (each strip ends on a
// byte boundary with a sync flush; the checksums are combined).
#include <expected>
#include <string>
#include <vector>

#include "platform/rgba_image.hpp"

namespace tindrel::capture {

// `strips` 0: one for each core the process may use, fewer for small pictures.
std::expected<std::vector<unsigned char>, std::string> encode_png(const platform::RgbaImage& image,
                                                                  unsigned strips = 0);

}  // namespace tindrel::capture
