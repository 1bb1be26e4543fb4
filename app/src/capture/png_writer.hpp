#pragma once
// An RGBA picture as a PNG file, written for speed: ISA-L's fastest deflate level, each row
// filtered with None or Sub (whichever leaves the smaller residuals), and the rows of a large
// picture compressed in strips on several threads, joined into the one zlib stream the file
// holds (each strip ends on a byte boundary with a sync flush; the checksums are combined). The rows are read straight
// into the buffer the compressor reads; the buffers and the threads are kept from one picture to
// the next, and nothing of an earlier picture changes the file. The file's Base64 is written in
// parts of whole groups on the same threads, each from the compressed bytes where they lie.
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "platform/pixel_rows.hpp"
#include "platform/rgba_image.hpp"

namespace tindrel::capture {

// `strips` 0: one for each 4 Mi pixels (one up to a 4K screen), at most one a core the process
// may use.
std::expected<std::vector<unsigned char>, std::string> encode_png(const platform::RgbaImage& image,
                                                                  unsigned strips = 0);

// The PNG file in Base64 (standard alphabet, padded, no line breaks) appended to `out`, with
// room for `room_after` more bytes; returns the file's length. `out` is as before on failure.
std::expected<std::size_t, std::string> append_png_base64(const platform::PixelRows& rows, std::string& out,
                                                          std::size_t room_after = 0, unsigned strips = 0);
std::expected<std::size_t, std::string> append_png_base64(const platform::RgbaImage& image, std::string& out,
                                                          std::size_t room_after = 0);

}  // namespace tindrel::capture
