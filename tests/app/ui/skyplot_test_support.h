// Fixtures of the sky plot tests: a constellation object with hand-made
// entries (values a receiver might never send included), a receiver fake
// that records the sky plot's calls and serves a position snapshot, and
// pixel probes of a grabbed screen.
#pragma once

// The component runtime before Qt: Qt's keyword macros would rewrite names
// inside its templates.
#include "platform/com/com.h"
#include "service/ReceiverInterfaces.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

#include "app/client/CPositionInfo.h"
#include "app/dialogs/CGnssValueStatic.h"
#include "app/dialogs/CSkyplotDlg.h"
#include "main_window_support.h"

namespace skyplot_test {

// One entry as GetSatelliteInformation hands it out.
struct Row {
    LONG number;
    ReceiverGNSSType type;
    double elevation;
    double azimuth;
    double l1;
    double l2;
    VARIANT_BOOL used;
};

class FakeConstellation : public CComObjectRootEx<CComMultiThreadModel>,
                          public IDispatchImpl<IGPSConstellation, FakeConstellation> {
public:
    BEGIN_COM_MAP(FakeConstellation)
    COM_INTERFACE_ENTRY(IGPSConstellation)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISPATCH_TABLE(FakeConstellation)
    DISP_PROPGET(1, u"NumberOfSatellitesInList", &IGPSConstellation::get_NumberOfSatellitesInList)
    DISP_METHOD(2, u"GetSatelliteInformation", &IGPSConstellation::GetSatelliteInformation)
    END_DISPATCH_TABLE()

    std::vector<Row> rows;
    LONG announced = -1;  // the list size it reports; -1: the rows' count
    LONG failAt = -1;     // the entry whose reading fails

    HRESULT get_NumberOfSatellitesInList(LONG* pVal) override
    {
        *pVal = announced >= 0 || announced < -1 ? announced : static_cast<LONG>(rows.size());
        return S_OK;
    }
    HRESULT GetSatelliteInformation(LONG index, LONG* nPrn, ReceiverGNSSType* type, double* elevation, double* azimuth,
                                    double* l1, double* l2, VARIANT_BOOL* used) override
    {
        if (index == failAt)
            return E_FAIL;
        if (index < 0 || static_cast<size_t>(index) >= rows.size())
            return S_OK;
        const Row& r = rows[static_cast<size_t>(index)];
        *nPrn = r.number;
        *type = r.type;
        *elevation = r.elevation;
        *azimuth = r.azimuth;
        *l1 = r.l1;
        *l2 = r.l2;
        *used = r.used;
        return S_OK;
    }
};

// A constellation object holding `rows` (one reference, released with the pointer).
inline CComPtr<FakeConstellation> MakeConstellation(std::vector<Row> rows, LONG announced = -1, LONG failAt = -1)
{
    CComObject<FakeConstellation>* object = nullptr;
    CComObject<FakeConstellation>::CreateInstance(&object);
    object->rows = std::move(rows);
    object->announced = announced;
    object->failAt = failAt;
    return CComPtr<FakeConstellation>(object);
}

// The main window's receiver fake with the sky plot's calls in its journal.
class SkyReceiver : public mainwnd_test::FakeReceiver {
public:
    explicit SkyReceiver(mainwnd_test::Journal& journal) : FakeReceiver(journal), m_journal(journal) {}

    void SetPosition(const CPositionInfo& info)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_position = info;
    }
    void SetUpdateAllStarData(BOOL on) override
    {
        m_journal.Add(on ? "SetUpdateAllStarData 1" : "SetUpdateAllStarData 0");
    }
    BOOL GetPositionInfo(CPositionInfo& info) override
    {
        m_journal.Add("GetPositionInfo");
        std::lock_guard<std::mutex> lock(m_mutex);
        info = m_position;
        return TRUE;
    }

private:
    mainwnd_test::Journal& m_journal;
    std::mutex m_mutex;
    CPositionInfo m_position;
};

inline bool SameColour(QRgb pixel, const QColor& colour)
{
    return qRed(pixel) == colour.red() && qGreen(pixel) == colour.green() && qBlue(pixel) == colour.blue();
}

// Pixels of `colour` in column x from y = top to bottom - 1.
inline int ColumnRun(const QImage& image, int x, int top, int bottom, const QColor& colour)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        n += SameColour(image.pixel(x, y), colour);
    return n;
}

// Pixels in `box` for which `match` holds.
inline int CountPixels(const QImage& image, const QRect& box, const std::function<bool(QRgb)>& match)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += match(image.pixel(x, y));
    return n;
}

// The kinds of the eight value labels, in the screen's order.
constexpr int kValueKinds[] = {CGnssValueStatic::kHdop,
                               CGnssValueStatic::kVdop,
                               CGnssValueStatic::kPdop,
                               CGnssValueStatic::kLatitude,
                               CGnssValueStatic::kLongitude,
                               CGnssValueStatic::kHeight,
                               CGnssValueStatic::kHrms,
                               CGnssValueStatic::kVrms};

// What the value labels hear: one position, the DOPs and the RMS values.
struct LabelValues {
    double latitude, longitude, height;
    double hdop, vdop, pdop;
    double hrms, vrms;
};

// Hands `values` to every value label of `dlg` the way the receiver client
// calls its listeners (the PDOP label reads its value when HDOP comes). The
// labels show them once the interface thread has run the posted calls.
inline void TellValueLabels(CSkyplotDlg& dlg, const LabelValues& values)
{
    const double pdop = values.pdop;
    CGnssValueStatic::SetPdopReader([pdop](double* out) { return *out = pdop, true; });
    for (int kind : kValueKinds) {
        CGnssValueStatic* label = dlg.ValueLabel(kind);
        label->OnPosition(values.latitude, values.longitude, values.height);
        label->OnHDOP(values.hdop);
        label->OnVDOP(values.vdop);
        label->OnHRMS(values.hrms);
        label->OnVRMS(values.vrms);
    }
    CGnssValueStatic::SetPdopReader({});
}

}  // namespace skyplot_test
