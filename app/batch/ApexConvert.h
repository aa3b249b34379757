// The APEX conversions of the tag edit: an f-number or an exposure time
// written as a fraction "n/d" becomes the APEX value the Exif tags hold.
#pragma once

#include <string>

// Aperture and MaxAperture (unsigned rationals): 2 x log2(n/d), as the
// reduced fraction "n/d". False for a text that is not two non-zero whole
// numbers around a "/", and for a result that is not a number or does not fit
// an unsigned rational (an f-number below 1 gives a negative value).
bool FNumberToApexAperture(const std::string& text, std::string& out);

// ShutterSpeed (a signed rational): log2(n/d) of the shutter speed n/d (the
// reciprocal of the exposure time: "250/1" for 1/250 s), as the reduced
// fraction "n/d" with its sign (a speed below 1, "1/250", gives a negative
// value). False for a text that is not
// two non-zero whole numbers around a "/", and for a result that is not a
// number (a negative ratio) or does not fit a signed rational.
bool ShutterToApex(const std::string& text, std::string& out);
