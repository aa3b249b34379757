/*
 * Edits one GPS coordinate in three linked notations (degrees/minutes/seconds, degrees and decimal
 * minutes, decimal degrees) or marks it for removal. SetCoordinate splits the loaded rational
 * triple into the unsigned and double members of every notation and remembers which pairs a field
 * shows unchanged. The first show then loads every field from those members. Each user edit saves
 * its field, converts the chosen notation into the other two through the From* methods and reloads
 * the remaining fields. OK checks the chosen notation's fields, BuildResult reads their texts
 * again into exact pairs, and TakeResult hands the result out only after an accepted, changed
 * edit.
 */
#include "ui/editors/EditGpsCoordDlg.h"

#include <cmath>

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "metadata/ImiConvert.h"
#include "metadata/ImiVarDate.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/model/ExchangeText.h"
#include "ui/seams/FramePrompts.h"
#include "ui/widgets/DialogButtons.h"
#include "ui/widgets/DataExchange.h"

using namespace ZEVUza;

namespace {

// Field ids run contiguously from this id, so IDC_DMS_DEGREES..IDC_DEC_DEGREES map to
// m_fields[0..5]; the ranges and loops below rely on that order.
constexpr unsigned kFirstField = CEditGpsCoordDlg::IDC_DMS_DEGREES;

// A value one notation computes from another, rid of the arithmetic's noise
// in its last digits (20.8800000000025 seconds is 20.88): ten decimals are
// far below the thousandth of a second or minute that the value keeps.
double Computed(double value)
{
    return std::round(value * 1e10) / 1e10;
}

// Characters a field has room for: three digits, the point and ten decimals.
constexpr int kFieldCharacters = 14;

} // namespace

CEditGpsCoordDlg::CEditGpsCoordDlg(IFramePrompts& prompts, QWidget* parent) : QDialog(parent), m_prompts(prompts)
{
    setModal(true);
    setWindowTitle(QStringLiteral("Редактировать координаты"));

    auto* grid = new QGridLayout;
    m_notations = new QButtonGroup(this);
    const struct {
        unsigned id;
        const char* text;
    } radios[] = {
        {IDC_NONE, "ничего"},
        {IDC_DEG_MIN_SEC, "градусы/минуты/секунды"},
        {IDC_DEG_MIN, "GPS координаты"},
        {IDC_DEGREES, "Десятичные градусы"},
    };
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(radios[i].text), this);
        radio->setObjectName(QString::number(radios[i].id));
        // Button ids in the group are the notation numbers 0 to 3, so checkedId and m_notation
        // share one scale; the control id goes only into the object name.
        m_notations->addButton(radio, i);
        grid->addWidget(radio, i, 0);
    }
    // The fields of each notation with the unit after each.
    const struct {
        int row;
        int column;
        const char* unit;
    } fields[6] = {
        {1, 1, "°"}, {1, 3, "'"}, {1, 5, "\""}, {2, 1, "°"}, {2, 3, "'"}, {3, 1, "°"},
    };
    // Field i sits in the row of its notation (row 1 degrees/minutes/seconds, row 2 degrees and
    // minutes, row 3 decimal), beside that notation's radio in column 0.
    for (int i = 0; i < 6; ++i) {
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setObjectName(QString::number(kFirstField + i));
        m_fields[i]->setAlignment(Qt::AlignRight);
        m_fields[i]->setMinimumWidth(m_fields[i]->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kFieldCharacters
                                     + 12);
        grid->addWidget(m_fields[i], fields[i].row, fields[i].column);
        grid->addWidget(new QLabel(QString::fromUtf8(fields[i].unit), this), fields[i].row, fields[i].column + 1);
        const unsigned id = kFirstField + i;
        // textEdited comes from the user's edits only, not from setText, so
        // the fields that follow do not answer their own loads.
        connect(m_fields[i], &QLineEdit::textEdited, this, [this, id] {
            // Set before the conversion, even when the edit is then refused, so that BuildResult
            // reads the fields instead of returning the loaded coordinate.
            m_edited = true;
            OnValueChange(id);
        });
    }

    const CDialogButtons buttons = MakeOkCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons.row);

    connect(m_notations, &QButtonGroup::idClicked, this, &CEditGpsCoordDlg::OnFormatChange);
    connect(buttons.ok, &QPushButton::clicked, this, &CEditGpsCoordDlg::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QLineEdit* CEditGpsCoordDlg::Field(unsigned id) const
{
    // Any id outside the six fields, such as 0 or a radio id, gives nullptr.
    return id >= kFirstField && id < kFirstField + 6 ? m_fields[id - kFirstField] : nullptr;
}

void CEditGpsCoordDlg::SetCoordinate(const CImiVar* value)
{
    // Anything but a value of exactly this class, with three elements and no part n/0 with n
    // non-zero, returns at once and changes no member.
    if (!IsExactClass<CImiVarExifGpsCoord>(value)) {
        return;
    }
    const auto* coord = static_cast<const CImiVarExifGpsCoord*>(value);
    if (coord->GetCount() != 3) {
        return;
    }
    const std::vector<CImiRational>& parts = coord->GetRationals();
    for (const CImiRational& part : parts) {
        // 0/0 passes and counts as zero below; only n/0 with n non-zero is refused.
        if (part.denominator == 0 && part.numerator != 0) {
            return;
        }
    }
    // Whole degrees by integer division; the rest of the degrees is carried
    // into the minutes, so no part of the coordinate is lost.
    m_loaded = coord->Clone();
    const CImiRational& deg = parts[0];
    // Example: degrees 1031/20 give 51 whole degrees and a rest of 11/20, which adds 33 minutes;
    // with minutes 10/1 the minutes come to 43.
    const std::uint32_t wholeDegrees = deg.denominator == 0 ? 0 : deg.numerator / deg.denominator;
    const double degreeRest =
        deg.denominator == 0 ? 0.0 : static_cast<double>(deg.numerator % deg.denominator) / deg.denominator;
    const double minutes = degreeRest * 60.0 + parts[1].ToDouble();
    // A field shows its pair as it is when no part was carried into it.
    const bool degreesWhole = deg.denominator != 0 && deg.numerator % deg.denominator == 0;
    const bool minutesWhole = parts[1].denominator != 0 && parts[1].numerator % parts[1].denominator == 0;
    // A non-zero seconds numerator chooses degrees/minutes/seconds; zero seconds (0/d or 0/0)
    // choose degrees and decimal minutes.
    if (parts[2].numerator != 0) {
        m_notation = 1;
        m_dmsDegrees = wholeDegrees;
        const double wholeMinutes = std::floor(minutes);
        m_dmsMinutes = static_cast<std::uint32_t>(wholeMinutes);
        // The fraction of the minutes goes into the seconds: with 43.5 minutes and seconds 12/1
        // the fields read 43 and 42.
        m_dmsSeconds = (minutes - wholeMinutes) * 60.0 + parts[2].ToDouble();
        FromDegMinSec();
        // The three pairs are kept only together. A carry into the minutes or the seconds marks
        // none of the three fields as showing its pair as it is.
        const bool asIs = degreesWhole && minutesWhole;
        for (unsigned i = 0; i < 3; ++i) {
            m_originalKnown[i] = asIs;
            m_original[i] = parts[i];
        }
    } else {
        m_notation = 2;
        m_dmDegrees = wholeDegrees;
        m_dmMinutes = minutes;
        FromDegMin();
        // The minutes field shows parts[1] as it is only when no degree rest was added to it, so
        // both fields depend on degreesWhole.
        m_originalKnown[IDC_DM_DEGREES - kFirstField] = degreesWhole;
        m_original[IDC_DM_DEGREES - kFirstField] = parts[0];
        m_originalKnown[IDC_DM_MINUTES - kFirstField] = degreesWhole;
        m_original[IDC_DM_MINUTES - kFirstField] = parts[1];
        // These zero seconds are written back by OK in notation 2 with their denominator kept; 0/0
        // leaves the 0/1 default.
        if (parts[2].denominator != 0) {
            m_loadedSeconds = parts[2];
        }
    }
    // BuildResult keeps original pairs only while the chosen notation is still this one.
    m_loadedNotation = m_notation;
}

bool CEditGpsCoordDlg::FromDegMinSec()
{
    // The negated test also refuses NaN seconds. The limits hold per part, so 180° 30' passes here
    // and only SetParts in BuildResult refuses the total.
    if (m_dmsDegrees > 180 || m_dmsMinutes > 60 || !(m_dmsSeconds >= 0 && m_dmsSeconds <= 60)) {
        return false;
    }
    m_dmDegrees = m_dmsDegrees;
    // Example: 51° 33' 20.88" give 33.348 decimal minutes and 51.5558 degrees.
    m_dmMinutes = Computed(m_dmsSeconds / 60 + m_dmsMinutes);
    m_degrees = Computed((m_dmsSeconds / 60 + m_dmsMinutes) / 60 + m_dmsDegrees);
    return true;
}

bool CEditGpsCoordDlg::FromDegMin()
{
    if (m_dmDegrees > 180 || !(m_dmMinutes >= 0 && m_dmMinutes <= 60)) {
        return false;
    }
    m_dmsDegrees = m_dmDegrees;
    // Example: 51° 33.348' give 51.5558 degrees, 33 whole minutes and 20.88 seconds.
    m_degrees = Computed(m_dmMinutes / 60 + m_dmDegrees);
    const double wholeMinutes = std::floor(m_dmMinutes);
    m_dmsMinutes = static_cast<std::uint32_t>(wholeMinutes);
    m_dmsSeconds = Computed((m_dmMinutes - wholeMinutes) * 60);
    return true;
}

bool CEditGpsCoordDlg::FromDegrees()
{
    if (!(m_degrees >= 0 && m_degrees <= 180)) {
        return false;
    }
    const double a = std::floor(m_degrees);
    m_dmsDegrees = static_cast<std::uint32_t>(a);
    m_dmDegrees = m_dmsDegrees;
    // The minutes are rounded before the floor, so 33.99999999997 gives 34 minutes and 0 seconds
    // rather than 33 minutes and almost 60 seconds. Example: 51.5558 gives 51°, 33.348', then 33'
    // 20.88".
    const double b = Computed((m_degrees - a) * 60);
    m_dmMinutes = b;
    const double wholeMinutes = std::floor(b);
    m_dmsMinutes = static_cast<std::uint32_t>(wholeMinutes);
    m_dmsSeconds = Computed((b - wholeMinutes) * 60);
    return true;
}

bool CEditGpsCoordDlg::ExchangeOne(unsigned id, bool save, bool select)
{
    // save true moves the field's text into the member and false writes the member into the field;
    // select decides whether a refused field's text gets selected.
    CDataExchange exchange(this, m_prompts, save);
    exchange.SetSelectOnFailure(select);
    QLineEdit* field = Field(id);
    switch (id) {
    case IDC_DMS_DEGREES:
        return exchange.Unsigned(field, m_dmsDegrees, 0, 180);
    case IDC_DMS_MINUTES:
        return exchange.Unsigned(field, m_dmsMinutes, 0, 60);
    case IDC_DMS_SECONDS:
        return exchange.Real(field, m_dmsSeconds, 0, 60);
    case IDC_DM_DEGREES:
        return exchange.Unsigned(field, m_dmDegrees, 0, 180);
    case IDC_DM_MINUTES:
        return exchange.Real(field, m_dmMinutes, 0, 60);
    case IDC_DEC_DEGREES:
        return exchange.Real(field, m_degrees, 0, 180);
    // An id outside the fields exchanges nothing and returns false.
    default:
        return false;
    }
}

void CEditGpsCoordDlg::ExchangeOthers(unsigned id)
{
    // With id 0, as OnInitDialog passes, no field is skipped and all six are loaded; the loads'
    // results are ignored.
    for (unsigned other = kFirstField; other < kFirstField + 6; ++other) {
        if (other != id) {
            ExchangeOne(other, false);
        }
    }
}

void CEditGpsCoordDlg::showEvent(QShowEvent* event)
{
    // The fields are filled on the first show only, after SetCoordinate has set the members; a
    // later show keeps what the user typed.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CEditGpsCoordDlg::OnInitDialog()
{
    // Notation 0 checks the "ничего" radio, whose button id is 0.
    if (QAbstractButton* radio = m_notations->button(m_notation)) {
        radio->setChecked(true);
    }
    ExchangeOthers(0);
    for (unsigned i = 0; i < 6; ++i) {
        // The texts as the first load showed them; BuildResult compares against these to keep an
        // untouched field's original pair.
        m_loadedTexts[i] = m_fields[i]->text();
    }
    EnableByNotation();
}

void CEditGpsCoordDlg::EnableByNotation()
{
    for (unsigned id = kFirstField; id < kFirstField + 6; ++id) {
        // Notation 0, like any number but 1 to 3, enables no field. id <= IDC_DMS_SECONDS picks
        // the first three fields, since the loop starts at the first one.
        const bool enabled = (m_notation == 1 && id <= IDC_DMS_SECONDS)
                             || (m_notation == 2 && (id == IDC_DM_DEGREES || id == IDC_DM_MINUTES))
                             || (m_notation == 3 && id == IDC_DEC_DEGREES);
        Field(id)->setEnabled(enabled);
    }
}

void CEditGpsCoordDlg::OnFormatChange()
{
    // Any click counts, even on the notation already chosen; BuildResult needs it to tell a user's
    // "ничего" from a dialog that opened with none.
    m_notationClicked = true;
    // checkedId is -1 only when no radio is checked, which is taken as 0.
    m_notation = m_notations->checkedId() < 0 ? 0 : m_notations->checkedId();
    EnableByNotation();
}

void CEditGpsCoordDlg::OnValueChange(unsigned id)
{
    // Checked while the user types: the text stays as typed (not selected).
    if (!ExchangeOne(id, true, false)) {
        return;
    }
    // The chosen notation, not the typed field, picks the conversion; only that notation's fields
    // are enabled for typing.
    switch (m_notation) {
    case 1:
        FromDegMinSec();
        break;
    case 2:
        FromDegMin();
        break;
    case 3:
        FromDegrees();
        break;
    default:
        // Notation 0: nothing to convert and no field is reloaded.
        return;
    }
    // The typed field is skipped, so it keeps its text as typed: "20.880" is not rewritten as
    // 20.88.
    ExchangeOthers(id);
}

void CEditGpsCoordDlg::OnOK()
{
    // Only the chosen notation's fields count: with "ничего" a coordinate
    // out of range can still be removed.
    unsigned first = 0;
    unsigned last = 0;
    switch (m_notation) {
    case 1:
        first = IDC_DMS_DEGREES;
        last = IDC_DMS_SECONDS;
        break;
    case 2:
        first = IDC_DM_DEGREES;
        last = IDC_DM_MINUTES;
        break;
    case 3:
        first = last = IDC_DEC_DEGREES;
        break;
    default:
        break;
    }
    // first stays 0 for notation 0, so no field is checked and "ничего" always reaches
    // BuildResult.
    for (unsigned id = first; first != 0 && id <= last; ++id) {
        // A text that is no number is refused with the reason (a number out
        // of range gets the range message of the exchange).
        QLineEdit* field = Field(id);
        std::uint32_t whole = 0;
        double real = 0;
        const std::string text = field->text().toStdString();
        // These three fields take whole numbers; the other three take reals.
        const bool isWhole = id == IDC_DMS_DEGREES || id == IDC_DMS_MINUTES || id == IDC_DM_DEGREES;
        if (isWhole ? !ExchangeText::ReadUnsigned(text, whole) : !ExchangeText::ReadReal(text, real)) {
            m_prompts.ShowDialogWarning(
                this, QString::fromStdString(
                          FormatResString(isWhole ? ResId::IDS_GPS_NOT_A_WHOLE_NUMBER : ResId::IDS_GPS_NOT_A_NUMBER,
                                          {field->text().trimmed().toStdString()})));
            RefuseControl(m_prompts, field);
            return;
        }
        // The text reads as a number; this saves it into its member and refuses it when it is out
        // of range.
        if (!ExchangeOne(id, true)) {
            return;
        }
    }
    CImiVarPtr result;
    if (!BuildResult(result)) {
        return;
    }
    // m_result is set only on success, so a refused OK leaves the previous result.
    m_result = result;
    accept();
}

bool CEditGpsCoordDlg::BuildResult(CImiVarPtr& out)
{
    // Reset on every attempt, so a refused OK leaves IsChanged false.
    m_changed = false;
    if (m_notation == 0) {
        // "ничего" removes a coordinate only when the user chose it.
        m_changed = m_loaded && m_notationClicked;
        out.Release();
        return true;
    }
    if (!m_edited) {
        // Nothing typed: the coordinate stays as it was, whichever notation
        // shows it; with none to begin with there is nothing to store.
        out = m_loaded ? m_loaded->Clone() : CImiVarPtr();
        return true;
    }
    // Shows the message with the given text, hands the field to RefuseControl and returns false
    // for BuildResult to pass on.
    const auto refuse = [this](QLineEdit* field, unsigned textId, const QString& shown) {
        m_prompts.ShowDialogWarning(this, QString::fromStdString(FormatResString(textId, {shown.toStdString()})));
        RefuseControl(m_prompts, field);
        return false;
    };
    CImiPtr<CImiVarExifGpsCoord> coord(new CImiVarExifGpsCoord);
    if (m_notation == 3) {
        // Whole degrees and the exact minutes of the decimal degrees (the
        // field holds one number: OK read it as a real before).
        QLineEdit* field = Field(IDC_DEC_DEGREES);
        const QString typed = field->text().trimmed();
        // The trimmed text goes to the coordinate's own reading with the count 3; a text it does
        // not read is refused as not exact.
        if (!coord->FromString(typed.toStdString(), 3)) {
            return refuse(field, ResId::IDS_GPS_NOT_EXACT, typed);
        }
        out = CImiVarPtr(coord.Get());
        m_changed = true;
        return true;
    }
    const unsigned first = m_notation == 1 ? IDC_DMS_DEGREES : IDC_DM_DEGREES;
    const unsigned last = m_notation == 1 ? IDC_DMS_SECONDS : IDC_DM_MINUTES;
    std::vector<CImiRational> parts;
    QString typedAll;
    for (unsigned id = first; id <= last; ++id) {
        QLineEdit* field = Field(id);
        const unsigned i = id - kFirstField;
        const std::string typed = field->text().trimmed().toStdString();
        CImiRational pair;
        std::uint32_t whole = 0;
        // The pair is kept only while the notation is the one loaded, the pair is known and the
        // untrimmed text equals what OnInitDialog recorded. Typing and then restoring the same
        // text therefore still keeps the pair.
        if (m_notation == m_loadedNotation && m_originalKnown[i] && field->text() == m_loadedTexts[i]) {
            // The field shows the pair it opened with: kept as it is.
            pair = m_original[i];
        } else if (id == IDC_DMS_DEGREES || id == IDC_DMS_MINUTES || id == IDC_DM_DEGREES) {
            if (!ExchangeText::ReadUnsigned(typed, whole)) {
                return refuse(field, ResId::IDS_GPS_NOT_A_WHOLE_NUMBER, field->text().trimmed());
            }
            pair = CImiRational(whole, 1);
        } else if (!ReadDecimalPair(typed, pair)) {
            return refuse(field, ResId::IDS_GPS_NOT_EXACT, field->text().trimmed());
        }
        parts.push_back(pair);
        // Trimmed texts joined by spaces, such as "51 33 20.88", for the range message below.
        typedAll += (typedAll.isEmpty() ? QString() : QStringLiteral(" ")) + field->text().trimmed();
    }
    if (m_notation == 2) {
        // Degrees and decimal minutes store zero seconds: the loaded ones when the dialog opened
        // in this notation, else 0/1.
        parts.push_back(m_loadedNotation == 2 ? m_loadedSeconds : CImiRational(0, 1));
    }
    if (!coord->SetParts(std::move(parts))) {
        // Every part in its range, but more than 180 degrees in all.
        m_prompts.ShowDialogWarning(
            this, QString::fromStdString(
                      FormatResString(ResId::IDS_VALUE_NOT_OF_FORM,
                                      {typedAll.toStdString(), LoadResString(ResId::IDS_VALUE_FORM_GPS_COORD)})));
        RefuseControl(m_prompts, Field(first));
        return false;
    }
    out = CImiVarPtr(coord.Get());
    m_changed = true;
    return true;
}

bool CEditGpsCoordDlg::TakeResult(CImiVarPtr& result) const
{
    // Cancel, or OK with the coordinate unchanged, leaves `result` as it was.
    if (this->result() != QDialog::Accepted || !m_changed) {
        return false;
    }
    result = m_result;
    return true;
}
