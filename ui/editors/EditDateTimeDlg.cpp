/*
 * Builds the three-mode date/time dialog and moves its value between the EXIF date-time object,
 * the member fields and the controls. SetValue fills m_mode and m_dateTime or m_span; the first
 * show runs OnInitDialog, which turns them into control values while m_loading keeps the change
 * signals from marking anything touched. OK reads the controls back through Exchange, asks
 * UserChanged whether anything is to be stored, builds the span or date and tries it with
 * GetResult; TakeResult later builds the value again from the same fields.
 */
#include "ui/editors/EditDateTimeDlg.h"

#include <cmath>
#include <tuple>
#include <utility>

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/widgets/TypedSections.h"
#include "ui/widgets/DialogButtons.h"
#include "ui/model/ExchangeText.h"
#include "ui/seams/FramePrompts.h"
#include "ui/widgets/DataExchange.h"
#include "ui/widgets/DayCountSpinBox.h"

using namespace ZEVUza;

namespace {

const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// Date zero, which the pickers show when the value does not set them.
const QDate kDateZero(1899, 12, 30);

QTimeEdit* NewTimePicker(QWidget* parent, unsigned id)
{
    auto* picker = new QTimeEdit(parent);
    picker->setObjectName(QString::number(id));
    picker->setDisplayFormat(kTimeFormat);
    picker->setAlignment(Qt::AlignRight);
    picker->setTime(QTime(0, 0, 0));
    TypeOverSections(picker);
    return picker;
}

// Reads a day count from its spin box; a refused text beeps and takes the focus.
bool ExchangeDays(IFramePrompts& prompts, CDayCountSpinBox* box, std::uint32_t& days, bool save)
{
    if (!save) {
        // A spin box holds an int, so a larger stored count is shown as the int maximum rather
        // than wrapping to a negative value.
        box->setValue(static_cast<int>(std::min<std::uint32_t>(days, 2147483647u)));
        return true;
    }
    // cleanText is the text without prefix or suffix, read here as an unsigned number.
    if (!ExchangeText::ReadUnsigned(box->cleanText().toStdString(), days)) {
        RefuseControl(prompts, box);
        return false;
    }
    return true;
}

} // namespace

CEditDateTimeDlg::CEditDateTimeDlg(IFramePrompts& prompts, QWidget* parent) : QDialog(parent), m_prompts(prompts)
{
    setModal(true);
    setWindowTitle(QStringLiteral("Радактировать дату и время"));

    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    m_modes = new QButtonGroup(this);
    const struct {
        unsigned id;
        const char* text;
    } radios[] = {
        {IDC_MODE_SET, "Установить новые (дата/время)"},
        {IDC_MODE_ADD, "Добавить к текущему времени (дней/чч:мм:сс)"},
        {IDC_MODE_SUBTRACT, "Вычесть из текущего времени (дней/чч:мм:сс)"},
    };
    // Button ids 0, 1 and 2 in the group are the mode numbers; each radio takes an even grid row,
    // with its controls on the odd row beneath it.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(radios[i].text), group);
        radio->setObjectName(QString::number(radios[i].id));
        m_modes->addButton(radio, i);
        grid->addWidget(radio, i * 2, 0, 1, 3);
    }

    m_date = new QDateEdit(group);
    // Object names are the numeric control ids, so each control can be found by its id.
    m_date->setObjectName(QString::number(IDC_DATE));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(DateFormat());
    m_date->setAlignment(Qt::AlignRight);
    m_date->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    m_date->setDate(kDateZero);
    TypeOverSections(m_date);
    m_time = NewTimePicker(group, IDC_TIME);
    grid->addWidget(m_date, 1, 0);
    grid->addWidget(m_time, 1, 2);

    // A shift's row: its day count, "/" and its time of day.
    const auto addShiftRow = [group, grid](unsigned daysId, unsigned timeId, int row) {
        auto* days = new CDayCountSpinBox(group);
        days->setObjectName(QString::number(daysId));
        QTimeEdit* time = NewTimePicker(group, timeId);
        grid->addWidget(days, row, 0);
        grid->addWidget(new QLabel(QStringLiteral("/"), group), row, 1);
        grid->addWidget(time, row, 2);
        return std::make_pair(days, time);
    };
    std::tie(m_addDays, m_addTime) = addShiftRow(IDC_DAYS_ADD, IDC_TIME_ADD, 3);
    std::tie(m_subtractDays, m_subtractTime) = addShiftRow(IDC_DAYS_SUBTRACT, IDC_TIME_SUBTRACT, 5);

    const CDialogButtons buttons = MakeOkCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons.row);

    // Only what the user does marks a control: the program fills them while
    // m_loading is set.
    const auto touch = [this](bool& flag) {
        // The inner lambda holds a reference to the member flag, valid as long as the dialog. Spin
        // boxes signal through textChanged, so any typed text marks its row, even text that will
        // not read as a number.
        return [this, &flag] {
            if (!m_loading) {
                flag = true;
            }
        };
    };
    connect(m_date, &QDateEdit::dateChanged, this, touch(m_dateTouched));
    connect(m_time, &QTimeEdit::timeChanged, this, touch(m_timeTouched));
    connect(m_addDays, &QSpinBox::textChanged, this, touch(m_addTouched));
    connect(m_addTime, &QTimeEdit::timeChanged, this, touch(m_addTouched));
    connect(m_subtractDays, &QSpinBox::textChanged, this, touch(m_subtractTouched));
    connect(m_subtractTime, &QTimeEdit::timeChanged, this, touch(m_subtractTouched));
    connect(m_modes, &QButtonGroup::idClicked, this, &CEditDateTimeDlg::OnModeChange);
    connect(buttons.ok, &QPushButton::clicked, this, &CEditDateTimeDlg::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CEditDateTimeDlg::DateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // A two-digit year cannot show the years this dialog takes.
    format.replace(QRegularExpression(QStringLiteral("(?<!y)yy(?!y)")), QStringLiteral("yyyy"));
    return format;
}

void CEditDateTimeDlg::SetValue(const CImiVar* value)
{
    // Returning here skips m_loadedMode and m_loadedDate, so they keep their defaults of mode 0
    // and no date.
    if (!IsExactClass<CImiVarExifDateTime>(value)) {
        return;
    }
    const auto* date = static_cast<const CImiVarExifDateTime*>(value);
    switch (date->GetMode()) {
    case '=':
        m_mode = 0;
        m_dateTime = date->GetDateTime();
        break;
    case '+':
        m_mode = 1;
        m_span = date->GetShift();
        break;
    case '-':
        m_mode = 2;
        m_span = date->GetShift();
        break;
    // Any other mode character leaves m_mode, the date and the span as they were.
    default:
        break;
    }
    m_loadedMode = m_mode;
    // Only a valid date in mode 0 counts as loaded; OnOK uses this to refuse a time set on date
    // zero.
    m_loadedDate = m_mode == 0 && m_dateTime.GetStatus() == COleDateTime::valid;
}

void CEditDateTimeDlg::showEvent(QShowEvent* event)
{
    // The controls are filled only on the first show, after SetValue has run; later shows keep
    // whatever the user left in them.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CEditDateTimeDlg::OnInitDialog()
{
    // The previous flag is restored at the end rather than cleared, so a fill nested inside
    // another stays marked as loading.
    const bool wasLoading = std::exchange(m_loading, true);
    Exchange(false);
    m_addTime->setTime(QTime(0, 0, 0));
    m_subtractTime->setTime(QTime(0, 0, 0));
    if (m_mode == 1 || m_mode == 2) {
        // Half a second away from zero, so that the parts are whole seconds
        // to the nearest.
        const double s = std::fabs(m_span.GetTotalDays()) + 0.5 / 86400.0;
        // The sign is dropped because the mode carries the direction. Example: a span of 2.25 days
        // gives s just over 2.25, so 2 days; s*24 is just over 54, giving 6 hours; s*1440 and
        // s*86400 give 0 minutes and 0 seconds, shown as 2 / 06:00:00.
        const auto days = static_cast<std::uint32_t>(s);
        const int hours = static_cast<int>(static_cast<long long>(s * 24) % 24);
        const int minutes = static_cast<int>(static_cast<long long>(s * 1440) % 60);
        const int seconds = static_cast<int>(static_cast<long long>(s * 86400) % 60);
        (m_mode == 1 ? m_daysToAdd : m_daysToSubtract) = days;
        (m_mode == 1 ? m_addTime : m_subtractTime)->setTime(QTime(hours, minutes, seconds));
    } else if (m_dateTime.GetStatus() == COleDateTime::valid) {
        m_date->setDate(QDate(m_dateTime.GetYear(), m_dateTime.GetMonth(), m_dateTime.GetDay()));
        m_time->setTime(QTime(m_dateTime.GetHour(), m_dateTime.GetMinute(), m_dateTime.GetSecond()));
    }
    // The second exchange carries the day count just computed into its spin box.
    Exchange(false);
    EnableByMode();
    m_loading = wasLoading;
}

bool CEditDateTimeDlg::Exchange(bool save)
{
    if (save) {
        // With no radio checked, checkedId is -1 and the mode falls back to 0.
        m_mode = m_modes->checkedId() < 0 ? 0 : m_modes->checkedId();
    } else if (QAbstractButton* radio = m_modes->button(m_mode)) {
        radio->setChecked(true);
    }
    // Short-circuit: when the add count fails to read, the subtract count is not read at all.
    return ExchangeDays(m_prompts, m_addDays, m_daysToAdd, save)
           && ExchangeDays(m_prompts, m_subtractDays, m_daysToSubtract, save);
}

void CEditDateTimeDlg::EnableByMode()
{
    m_date->setEnabled(m_mode == 0);
    m_time->setEnabled(m_mode == 0);
    m_addDays->setEnabled(m_mode == 1);
    m_addTime->setEnabled(m_mode == 1);
    m_subtractDays->setEnabled(m_mode == 2);
    m_subtractTime->setEnabled(m_mode == 2);
}

void CEditDateTimeDlg::OnModeChange()
{
    // Reading the radios first updates m_mode, so EnableByMode enables the row of the mode just
    // clicked.
    Exchange(true);
    EnableByMode();
}

bool CEditDateTimeDlg::UserChanged() const
{
    switch (m_mode) {
    case 0:
        // Mode 0 counts only touched pickers, so switching back to mode 0 without editing stores
        // nothing.
        return m_dateTouched || m_timeTouched;
    case 1:
        // Switching into a shift mode counts as a change by itself, even with its day count and
        // time left untouched.
        return m_mode != m_loadedMode || m_addTouched;
    case 2:
        return m_mode != m_loadedMode || m_subtractTouched;
    default:
        return false;
    }
}

void CEditDateTimeDlg::OnOK()
{
    if (!Exchange(true)) {
        return;
    }
    // Cleared first so that an OK refused below leaves no built result behind.
    m_resultBuilt = false;
    if (!UserChanged()) {
        // Nothing to store: the field keeps its value.
        accept();
        return;
    }
    if (m_mode == 0 && !m_dateTouched && !m_loadedDate) {
        // The date shown stands for no date at all: a time alone would
        // store it.
        m_prompts.ShowDialogWarning(
            this, QString::fromStdString(FormatResString(ResId::IDS_DATE_NOT_CHOSEN, {m_date->text().toStdString()})));
        RefuseControl(m_prompts, m_date);
        return;
    }
    if (m_mode == 1 || m_mode == 2) {
        const std::uint32_t days = m_mode == 1 ? m_daysToAdd : m_daysToSubtract;
        CDayCountSpinBox* box = m_mode == 1 ? m_addDays : m_subtractDays;
        if (days > kMaxDays) {
            // A span that long cannot be held: refused, not turned into nothing.
            OnDataValidateError(this, m_prompts, box, ExchangeText::RangeError::Integer(days, 0, kMaxDays));
            return;
        }
        const QTime time = (m_mode == 1 ? m_addTime : m_subtractTime)->time();
        if (time.isValid()) {
            m_span = COleDateTimeSpan(static_cast<long>(days), time.hour(), time.minute(), time.second());
            m_resultBuilt = m_span.GetStatus() == COleDateTimeSpan::valid;
        }
    } else {
        const QDate date = m_date->date();
        const QTime time = m_time->time();
        if (date.isValid() && time.isValid()) {
            m_dateTime = COleDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
            m_resultBuilt = m_dateTime.GetStatus() == COleDateTime::valid;
        }
    }
    // GetResult is a trial build: the span or date may be valid yet refused by the EXIF value, and
    // then the mode's own control is refused instead of accepting.
    if (!m_resultBuilt || !GetResult()) {
        m_resultBuilt = false;
        RefuseControl(m_prompts, m_mode == 0 ? static_cast<QWidget*>(m_date)
                                             : (m_mode == 1 ? static_cast<QWidget*>(m_addDays) : m_subtractDays));
        return;
    }
    accept();
}

bool CEditDateTimeDlg::TakeResult(CImiVarPtr& result) const
{
    // Cancel, and an OK with nothing changed (which accepts with m_resultBuilt false), both return
    // false here.
    if (this->result() != QDialog::Accepted || !m_resultBuilt) {
        return false;
    }
    // A new value is built from the fields on each call rather than kept from OnOK.
    CImiVarPtr built = GetResult();
    if (!built) {
        return false;
    }
    result = built;
    return true;
}

CImiVarPtr CEditDateTimeDlg::GetResult() const
{
    CImiPtr<CImiVarExifDateTime> result(new CImiVarExifDateTime);
    bool built = false;
    switch (m_mode) {
    case 0:
        built = result->SetDateTime(m_dateTime);
        break;
    case 1:
        built = result->SetShift('+', m_span);
        break;
    case 2:
        built = result->SetShift('-', m_span);
        break;
    default:
        break;
    }
    // When the setter returns false, the result is a null pointer rather than a partly set value.
    return built ? CImiVarPtr(result.Get()) : CImiVarPtr();
}
