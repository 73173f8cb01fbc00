// The receiver client before Qt: Qt defines "slots" as a keyword macro.
#include "app/dialogs/CGnssValueStatic.h"
#include "app/client/CReceiverClient.h"

#include <QDateTime>
#include <QTimeZone>
#include <mutex>

#include "platform/text.h"
#include "platform/ui/UiText.h"
#include "platform/ui/UiThread.h"

namespace {

// Guards g_pdop_reader, which SetPdopReader writes and OnHDOP copies; the one reader serves every
// label in the process.
std::mutex g_reader_mutex;
CGnssValueStatic::PdopReader g_pdop_reader;

}  // namespace

CGnssValueStatic::CGnssValueStatic(int id, QWidget* parent) : QLabel(parent), m_id(id) {}

void CGnssValueStatic::SetPdopReader(PdopReader reader)
{
    std::lock_guard<std::mutex> lock(g_reader_mutex);
    g_pdop_reader = std::move(reader);
}

void CGnssValueStatic::ShowText(const std::u16string& text)
{
    // Text set here comes from the user-interface thread directly; other threads post it, with the
    // text captured by value so the caller's string may go away.
    if (tessary::ui::IsUiThread()) {
        setText(tessary::ui::ToQString(text));
        return;
    }
    // Dropped when the label is gone before the call runs.
    tessary::ui::PostToUi(this, [this, text] { setText(tessary::ui::ToQString(text)); });
}

void CGnssValueStatic::ShowNumber(int id, const char* format, double value)
{
    // Each listener event offers every value to every label, and only the label whose id matches
    // writes; e.g. OnPosition on a kHeight label shows height 12.34 as "12.3" and ignores latitude
    // and longitude.
    if (m_id != id)
        return;
    ShowText(tessary::Utf8ToUtf16(tessary::FormatNarrow(format, value)));
}

void CGnssValueStatic::OnPosition(double latitude, double longitude, double height)
{
    ShowNumber(kLatitude, "%.6f", latitude);
    ShowNumber(kLongitude, "%.6f", longitude);
    ShowNumber(kHeight, "%.1f", height);
}

void CGnssValueStatic::OnCourseAndSpeed(double course, double speed)
{
    ShowNumber(kCourse, "%.2f", course);
    ShowNumber(kSpeed, "%.2f", speed);
}

void CGnssValueStatic::OnHDOP(double hdop)
{
    ShowNumber(kHdop, "%.3f", hdop);
    // PDOP has no event of its own: a kPdop label reads it on each HDOP event, after the HDOP line
    // above has done nothing for it.
    if (m_id != kPdop)
        return;
    PdopReader reader;
    {
        std::lock_guard<std::mutex> lock(g_reader_mutex);
        // The reader is copied under the lock and called outside it, so a concurrent SetPdopReader
        // cannot destroy the function while it runs.
        reader = g_pdop_reader;
    }
    double pdop = 0.0;
    if (reader) {
        // A reader that returns false, a missing client or a failed snapshot all leave the label
        // as it is.
        if (!reader(&pdop))
            return;
    } else {
        CReceiverClient* client = CReceiverClient::GetInstance();
        CPositionInfo info;
        if (!client || !client->GetPositionInfo(info))
            return;
        pdop = info.pdop;
    }
    ShowNumber(kPdop, "%.3f", pdop);
}

void CGnssValueStatic::OnVDOP(double vdop) { ShowNumber(kVdop, "%.3f", vdop); }

void CGnssValueStatic::OnHRMS(double hrms) { ShowNumber(kHrms, "%.3f", hrms); }

void CGnssValueStatic::OnVRMS(double vrms) { ShowNumber(kVrms, "%.3f", vrms); }

bool CGnssValueStatic::FormatLocalTime(DATE time, std::u16string* text)
{
    SYSTEMTIME utc{};
    if (!VariantTimeToSystemTime(time, &utc))
        return false;
    // The fields are taken as UTC and converted with toLocalTime; e.g. 12:30:05 UTC shows as
    // "14:30:05" in a zone two hours ahead.
    const QDateTime when(
        QDate(utc.wYear, utc.wMonth, utc.wDay), QTime(utc.wHour, utc.wMinute, utc.wSecond), QTimeZone::utc());
    if (!when.isValid())
        return false;
    *text = tessary::ui::FromQString(when.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    return true;
}

void CGnssValueStatic::OnGPSTime(DATE time)
{
    if (m_id != kTime)
        return;
    // A time that does not convert leaves the label as it is.
    std::u16string text;
    if (FormatLocalTime(time, &text))
        ShowText(text);
}
