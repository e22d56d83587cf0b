#pragma once
// The still-picture formats the workstation writes, with the facts stored beside each picture.

#include <optional>

namespace platform::imaging {

// In the order of the picture-format setting (0 .. 7).
enum class Format { Jpeg, Jp2, J2k, Png, Tiff, Bmp, Tga, HdPhoto };
inline constexpr int FormatCount = 8;

struct FormatFacts {
    Format format;
    const char *extension; // with the dot, lower case
    const char *method;    // the compression method's name as stored
    bool lossy;
};

const FormatFacts &facts(Format format);
// The format with this setting number; empty outside 0 .. 7.
std::optional<Format> formatFromIndex(int index);

} // namespace platform::imaging
