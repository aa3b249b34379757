// Date and time pickers that take digits and separators typed over a section.
//
// Qt's date and time edits insert a typed digit at the cursor: after a click
// into a field, or Home, the cursor stands inside a section that is already
// full ("04" of "04.03.1850"), the digit would make it "104", and Qt drops
// the key without a sign. Only a section reached by Tab or by typing its
// separator is selected, and so takes digits. With TypeOverSections the
// first digit typed after the cursor was placed (a click, a focus, Home,
// End, the arrows) selects the section under the cursor first, so the
// digits replace its value as the user expects; later digits go on into the
// same section as usual. When a digit fills its section, Qt goes on to the
// next one by itself; the separator the user then types ("15.06.2021") is
// that same step and is not taken again (it would skip a section).
//
// A separator typed anywhere else moves to the next section, the digits
// typed so far kept: ":" in a time, "." "/" or "-" in a date, and the
// field's own separators, whatever key gives them (":" is Shift with the
// key of ";" on most layouts: the Shift key on its own changes nothing).
#pragma once

class QDateTimeEdit;

// Installs this on `edit` (it lives as long as the edit).
void TypeOverSections(QDateTimeEdit* edit);
