// XMP sidecars (.xmp files: one XMP packet and nothing else), where exiv2's
// handling of them differs from what the file holds:
// - exiv2 derives a sidecar's Exif dates from its XMP dates turned into the
//   time zone of the machine that reads them, and their fractions of a
//   second as nanoseconds ("520000000"); the camera's own file holds the
//   local time of the shot and the digits as the camera wrote them ("52").
// - exiv2 puts its own packet wrapper around a packet it writes back as it
//   was read, so a sidecar that already had one gets a second.
// The copies between the XMP and the Exif of any file take the XMP dates by
// the same reading (XmpDatesForExif, XmpDateSayingMore).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include <string_view>

namespace Exiv2 {
class XmpData;
}

namespace ZEVUza {

// The Exif texts exiv2 derives from the sidecar's XMP dates, as the XMP
// writes them: exiv2 key ("Exif.Photo.DateTimeOriginal") → "YYYY:MM:DD
// hh:mm:ss" of the date and time as written, its time zone left aside;
// and the key of the matching SubSecTime tag → the fraction's digits as
// written. The XMP property that exiv2 takes for each Exif date is the one
// taken here. Only dates the XMP writes with a time are given.
std::map<std::string, std::string> SidecarDatesAsWritten(const Exiv2::XmpData& xmp);

// One Exif date a copy of the XMP into the Exif gives: the exiv2 keys of the
// date and of its SubSecTime tag, the date and time as the XMP writes them
// ("YYYY:MM:DD hh:mm:ss", the zone left aside) and the digits of that XMP
// date's own fraction of a second (empty when it has none).
struct XmpExifDate {
    std::string exifKey;
    std::string subSecondsKey;
    std::string date;
    std::string fraction;
};
// The Exif dates the XMP gives, each from the XMP property exiv2's copy
// takes for it (the last one present of its sources); only dates written
// with a time.
std::vector<XmpExifDate> XmpDatesForExif(const Exiv2::XmpData& xmp);

// The XMP date a copy writes where the XMP holds `held` and the copy gives
// `given`: `held` itself when `given` says the same local time to the
// second, with no other zone and no other fraction (it says the same or
// less); `given` with `held`'s zone when only the fraction differs; else
// `given`. Texts that are no XMP dates with a time give `given`.
std::string XmpDateSayingMore(const std::string& held, const std::string& given);

// The bytes exiv2 wrote for a sidecar whose packet it wrote back as it was
// read (`packet`): where exiv2 put its wrapper around a packet that holds
// one already, or around one that had none, the packet alone, as the file
// held it. `written` is answered unchanged otherwise.
std::string_view SidecarBytesAsRead(std::string_view written, std::string_view packet);

} // namespace ZEVUza
