#include "platform/imaging/imageformat.h"

namespace platform::imaging {

namespace {

// The stored method names are read by other stations and by reports: keep them as they are.
constexpr FormatFacts kFacts[FormatCount] = {
    {Format::Jpeg, ".jpg", "Joint Photographic Experts Group", true},
    {Format::Jp2, ".jp2", "Joint Photographic Experts Group 2000", false},
    {Format::J2k, ".j2k", "Joint Photographic Experts Group 2000", false},
    {Format::Png, ".png", "Portable Network Graphic Format", false},
    {Format::Tiff, ".tif", "Tagged Image File Format", false},
    {Format::Bmp, ".bmp", "Bitmap", false},
    {Format::Tga, ".tga", "Tagged Graphics", false},
    {Format::HdPhoto, ".wdp", "Windows Media Photo(HD Photo)", false},
};

} // namespace

const FormatFacts &facts(Format format) { return kFacts[int(format)]; }

std::optional<Format> formatFromIndex(int index)
{
    if (index < 0 || index >= FormatCount)
        return std::nullopt;
    return kFacts[index].format;
}

} // namespace platform::imaging
