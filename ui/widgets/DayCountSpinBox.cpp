/*
 * A day-count spin box that accepts any typed value from 0 up to the int maximum, while stepBy
 * clamps arrow and page steps to 0..kArrowMaximum and stepEnabled disables each arrow at that
 * limit.
 */
#include "ui/widgets/DayCountSpinBox.h"

#include <algorithm>
#include <limits>

CDayCountSpinBox::CDayCountSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setRange(0, std::numeric_limits<int>::max());
    setAlignment(Qt::AlignRight);
}

void CDayCountSpinBox::stepBy(int steps)
{
    // The sum is computed in long long so that value plus steps times singleStep cannot overflow
    // int before clamping. For example, a typed 500 stepped down gives 499 and clamps to 100.
    const long long next = static_cast<long long>(value()) + static_cast<long long>(steps) * singleStep();
    setValue(static_cast<int>(std::clamp<long long>(next, 0, kArrowMaximum)));
    selectAll();
}

QAbstractSpinBox::StepEnabled CDayCountSpinBox::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (value() < kArrowMaximum) {
        enabled |= StepUpEnabled;
    }
    if (value() > 0) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}
