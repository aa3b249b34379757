/*
 * Reads XMP date properties the way exiv2's XMP-to-Exif copy picks them, but keeps each date's
 * local time and fraction digits as the packet writes them. Both readers walk kDateSources in
 * order and parse each value through SplitXmpDate, so a later source present for the same Exif key
 * overwrites an earlier one. XmpDateSayingMore compares two dates by that same parse.
 * SidecarBytesAsRead undoes exiv2's wrapper only when the written bytes are exactly header, packet
 * and footer.
 */
#include "metadata/XmpSidecar.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <exiv2/exiv2.hpp>

namespace ZEVUza {

namespace {

// exiv2's conversions of XMP dates into Exif dates, in the order exiv2 runs
// them: a later source present in the packet overwrites an earlier one.
struct DateSource {
    const char* xmp;
    const char* exif;
    const char* subSeconds;
};

// Order matters: Xmp.photoshop.DateCreated and Xmp.exif.DateTimeOriginal both feed
// Exif.Photo.DateTimeOriginal, and when both are present the exif one, fourth in the list, wins.
constexpr std::array<DateSource, 5> kDateSources = {{
    {"Xmp.xmp.ModifyDate", "Exif.Image.DateTime", "Exif.Photo.SubSecTime"},
    {"Xmp.photoshop.DateCreated", "Exif.Photo.DateTimeOriginal", "Exif.Photo.SubSecTimeOriginal"},
    {"Xmp.xmp.CreateDate", "Exif.Photo.DateTimeDigitized", "Exif.Photo.SubSecTimeDigitized"},
    {"Xmp.exif.DateTimeOriginal", "Exif.Photo.DateTimeOriginal", "Exif.Photo.SubSecTimeOriginal"},
    {"Xmp.exif.DateTimeDigitized", "Exif.Photo.DateTimeDigitized", "Exif.Photo.SubSecTimeDigitized"},
}};

// The wrapper exiv2 puts around a sidecar's packet.
constexpr std::string_view kExivHeader = "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
constexpr std::string_view kExivFooter = "<?xpacket end=\"w\"?>";

// Checks bounds itself, so callers may probe offsets past the end: a run reaching beyond the text
// gives false rather than reading out of range.
bool Digits(std::string_view text, std::size_t pos, std::size_t count)
{
    if (pos + count > text.size()) {
        return false;
    }
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// "YYYY-MM-DDThh:mm[:ss[.fraction]][zone]" as the Exif date text, the
// fraction's digits and the zone ("", "Z", "+05:00"); false for a date
// without a time or any other text.
bool SplitXmpDate(std::string_view text, std::string& date, std::string& fraction, std::string& zoneText)
{
    // The fixed prefix "YYYY-MM-DDThh:mm" takes 16 characters, so a date with no time, such as
    // "YYYY-MM-DD", fails here.
    if (!Digits(text, 0, 4) || text.size() < 16 || text[4] != '-' || !Digits(text, 5, 2) || text[7] != '-'
        || !Digits(text, 8, 2) || text[10] != 'T' || !Digits(text, 11, 2) || text[13] != ':' || !Digits(text, 14, 2)) {
        return false;
    }
    std::size_t pos = 16;
    // Seconds are optional in XMP: "YYYY-MM-DDThh:mm" becomes "YYYY:MM:DD hh:mm:00".
    std::string seconds = "00";
    fraction.clear();
    if (pos < text.size() && text[pos] == ':') {
        if (!Digits(text, pos + 1, 2)) {
            return false;
        }
        seconds = std::string(text.substr(pos + 1, 2));
        pos += 3;
        if (pos < text.size() && text[pos] == '.') {
            const std::size_t start = ++pos;
            while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
                ++pos;
            }
            // A "." with no digits after it refuses the whole text. Digits are kept as written,
            // with no padding.
            fraction = std::string(text.substr(start, pos - start));
            if (fraction.empty()) {
                return false;
            }
        }
    }
    // What is left is the time zone: "Z" or "+hh:mm" / "-hh:mm".
    const std::string_view zone = text.substr(pos);
    // Only "Z" or exactly six characters "+hh:mm" / "-hh:mm" pass; "+0500" or "+05" is refused.
    if (!zone.empty() && zone != "Z"
        && !((zone[0] == '+' || zone[0] == '-') && zone.size() == 6 && Digits(zone, 1, 2) && zone[3] == ':'
             && Digits(zone, 4, 2))) {
        return false;
    }
    // Example: "YYYY-MM-DDThh:mm:ss.52+05:00" gives date "YYYY:MM:DD hh:mm:ss", fraction "52" and
    // zone "+05:00".
    date = std::string(text.substr(0, 4)) + ":" + std::string(text.substr(5, 2)) + ":" + std::string(text.substr(8, 2))
           + " " + std::string(text.substr(11, 5)) + ":" + seconds;
    zoneText = std::string(zone);
    return true;
}

bool SplitXmpDate(std::string_view text, std::string& date, std::string& fraction)
{
    std::string zone;
    return SplitXmpDate(text, date, fraction, zone);
}

// A fraction's digits without the zeros at their end ("520" is "52").
std::string_view Significant(std::string_view fraction)
{
    // An all-zero fraction such as "000" yields an empty view, so it compares equal to no fraction
    // at all.
    const std::size_t last = fraction.find_last_not_of('0');
    return last == std::string_view::npos ? std::string_view() : fraction.substr(0, last + 1);
}

} // namespace

std::map<std::string, std::string> SidecarDatesAsWritten(const Exiv2::XmpData& xmp)
{
    std::map<std::string, std::string> texts;
    for (const DateSource& source : kDateSources) {
        const auto it = xmp.findKey(Exiv2::XmpKey(source.xmp));
        if (it == xmp.end()) {
            continue;
        }
        std::string date;
        std::string fraction;
        if (!SplitXmpDate(it->toString(), date, fraction)) {
            continue;
        }
        // Example: DateCreated with ".5" followed by exif.DateTimeOriginal without a fraction sets
        // DateTimeOriginal from the latter but leaves SubSecTimeOriginal at "5".
        texts[source.exif] = date;
        // exiv2 sets the fraction only when there is one, and leaves the
        // one of an earlier source otherwise.
        if (!fraction.empty()) {
            texts[source.subSeconds] = fraction;
        }
    }
    return texts;
}

std::vector<XmpExifDate> XmpDatesForExif(const Exiv2::XmpData& xmp)
{
    std::vector<XmpExifDate> dates;
    for (const DateSource& source : kDateSources) {
        const auto it = xmp.findKey(Exiv2::XmpKey(source.xmp));
        // Unlike SidecarDatesAsWritten, a later source replaces the fraction too, even with an
        // empty one.
        XmpExifDate date{source.exif, source.subSeconds, {}, {}};
        if (it == xmp.end() || !SplitXmpDate(it->toString(), date.date, date.fraction)) {
            continue;
        }
        // A later source of the same Exif date takes its place whole.
        const auto same = std::find_if(dates.begin(), dates.end(),
                                       [&date](const XmpExifDate& d) { return d.exifKey == date.exifKey; });
        if (same != dates.end()) {
            *same = date;
        } else {
            dates.push_back(date);
        }
    }
    return dates;
}

std::string XmpDateSayingMore(const std::string& held, const std::string& given)
{
    std::string heldDate;
    std::string heldFraction;
    std::string heldZone;
    std::string givenDate;
    std::string givenFraction;
    std::string givenZone;
    // `given` is returned when either text fails to parse, the local times differ, or `given`
    // names a zone other than `held`'s.
    if (!SplitXmpDate(held, heldDate, heldFraction, heldZone)
        || !SplitXmpDate(given, givenDate, givenFraction, givenZone) || heldDate != givenDate
        || (!givenZone.empty() && givenZone != heldZone)) {
        return given;
    }
    // Example: held "...:ss.520+02:00" and given "...:ss.52" have the same significant digits
    // "52", so `held` is kept.
    if (givenFraction.empty() || Significant(givenFraction) == Significant(heldFraction)) {
        return held;
    }
    // Example: held "...:ss+02:00" and given "...:ss.5" give "...:ss.5+02:00".
    return givenZone.empty() ? given + heldZone : given;
}

std::string_view SidecarBytesAsRead(std::string_view written, std::string_view packet)
{
    // The size check comes first, so the three substrings line up exactly. A footer followed by a
    // newline fails it, and `written` comes back unchanged.
    if (written.size() == kExivHeader.size() + packet.size() + kExivFooter.size()
        && written.substr(0, kExivHeader.size()) == kExivHeader
        && written.substr(kExivHeader.size(), packet.size()) == packet
        && written.substr(kExivHeader.size() + packet.size()) == kExivFooter) {
        return packet;
    }
    return written;
}

} // namespace ZEVUza
