// A count of days with arrows: any count from 0 to 2147483647 can be typed
// and is kept, while the arrows and Page Up / Page Down step only between
// 0 and 100.
#pragma once

#include <QSpinBox>

class CDayCountSpinBox : public QSpinBox {
    Q_OBJECT

public:
    static constexpr int kArrowMaximum = 100;

    explicit CDayCountSpinBox(QWidget* parent = nullptr);

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
};
