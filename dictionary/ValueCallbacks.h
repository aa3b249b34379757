// Display and parse callbacks of the tags whose raw values say little to a
// reader: exposure time, f-number, APEX values, versions, GPS values.
#pragma once

#include "metadata/TagsRegistry.h"

#include <string>

namespace ZEVUza {

bool FormatVersionBytes(CImiPtr<CImiVar> value, std::string& out);
bool ParseVersionBytes(CImiPtr<CImiVar>& value, const char* text);
bool FormatGpsVersionId(CImiPtr<CImiVar> value, std::string& out);
bool ParseGpsVersionId(CImiPtr<CImiVar>& value, const char* text);
// The display form of a GPS altitude: two decimals of a single-precision
// number ("156.50 m").
bool FormatGpsAltitude(CImiPtr<CImiVar> value, std::string& out);
// The exchange form: the number with the decimals its pair needs, so that it
// reads back as the same pair ("156 m" for 156/1, "156.504 m" for
// 156504/1000, "156.50 m" for 15650/100), or the pair itself where decimals
// would not give it back ("1565/10 m", "1/3 m").
bool FormatGpsAltitudeText(CImiPtr<CImiVar> value, std::string& out);
// A number of metres, not negative, whole or with a decimal point or comma,
// or one pair of whole numbers ("1/3"), optionally followed by the unit "m"
// as the display writes it; stored exactly: "156" gives 156/1, and a number
// with decimals at least 2 of them ("156,5" gives 15650/100, "156.504"
// 156504/1000).
bool ParseGpsAltitude(CImiPtr<CImiVar>& value, const char* text);
// The display form of a GPS time stamp ("23:59:60.0").
bool FormatGpsTimeStamp(CImiPtr<CImiVar> value, std::string& out);
// The exchange form: every element exactly, so that the text reads back as
// the same pairs: whole hours and minutes ("14:30:"), the seconds with the
// decimals their pair needs ("15.254" for 15254/1000), and an element those
// would not give back as its pair ("14:30:1/3").
bool FormatGpsTimeStampText(CImiPtr<CImiVar> value, std::string& out);
// "hh:mm:ss": whole hours and minutes, the seconds a number, whole or with a
// decimal point or comma, stored exactly ("14:30:15" gives 14/1 30/1 15/1,
// "14:30:15,25" 14/1 30/1 1525/100); any of the three may be a pair of whole
// numbers ("1/3").
bool ParseGpsTimeStamp(CImiPtr<CImiVar>& value, const char* text);
bool FormatExposureTime(CImiPtr<CImiVar> value, std::string& out);
bool FormatFNumber(CImiPtr<CImiVar> value, std::string& out);
bool FormatShutterSpeedValue(CImiPtr<CImiVar> value, std::string& out);
bool FormatApertureValue(CImiPtr<CImiVar> value, std::string& out);
bool FormatExposureBias(CImiPtr<CImiVar> value, std::string& out);
bool FormatFocalLength(CImiPtr<CImiVar> value, std::string& out);
bool FormatComponentsConfiguration(CImiPtr<CImiVar> value, std::string& out);

// The callback of the given name (as the dictionary's data names it); null
// when there is none of that name and shape.
TagValueToTextFn FindFormatCallback(const char* name);
TagTextToValueFn FindParseCallback(const char* name);
// The string-table id of what the texts of the parse callback of that name
// look like (CTagsRegNodeTag::SetCallbacks); 0 when none.
unsigned FindParseForm(const char* name);

} // namespace ZEVUza
