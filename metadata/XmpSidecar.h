// XMP sidecars (.xmp files: one XMP packet and nothing else), where exiv2's
// handling of them differs from what the file holds:
// - exiv2 derives a sidecar's Exif dates from its XMP dates turned into the
//   time zone of the machine that reads them, and their fractions of a
//   second as nanoseconds ("520000000"); the camera's own file holds the
//   local time of the shot and the digits as the camera wrote them ("52").
// - exiv2 puts its own packet wrapper around a packet it writes back as it
//   was read, so a sidecar that already had one gets a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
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

// The bytes exiv2 wrote for a sidecar whose packet it wrote back as it was
// read (`packet`): where exiv2 put its wrapper around a packet that holds
// one already, or around one that had none, the packet alone, as the file
// held it. `written` is answered unchanged otherwise.
std::string_view SidecarBytesAsRead(std::string_view written, std::string_view packet);

} // namespace ZEVUza
