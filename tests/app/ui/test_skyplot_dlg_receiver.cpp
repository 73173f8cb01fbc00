// The sky plot over the real component, which tracks the simulated rover on
// COM7 playing known GSV and GSA sentences: the satellites arrive from the
// parser thread and sit at their computed places on the painted page; the
// demo recording's GLONASS satellites are labelled by their slots.
//
// The component reads its profile from the program folder, so this program
// lives in the receiver-client tests' folder and takes turns in it.
// The component runtime first: Qt's keyword macros would rewrite names
// inside its templates.
#include "tests/app/rover_client_fixture.h"

#include "app/dialogs/CSkyplotDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <fstream>

#include "platform/ui/Screen.h"
#include "platform/ui/UiThread.h"
#include "ui_test_util.h"

using namespace client_test;

namespace {

using P = CSkyplotPainter;

// One epoch: five GPS satellites and one GLONASS satellite (NMEA number 70).
// The component marks a satellite used when it stands at 14 degrees or
// higher with a signal above 30 dB-Hz: all but GPS 02 on the horizon.
std::string SkyEpoch()
{
    using receiver_test::Sentence;
    return Sentence("GPGGA,080000.00,3113.8250,N,12128.4258,E,1,04,0.9,12.5,M,9.9,M,,") +
           Sentence("GPGSA,A,3,01,02,03,04,,,,,,,,,1.8,0.9,1.5") +
           Sentence("GPGSV,2,1,05,01,90,017,45,02,00,090,40,03,45,045,42,04,30,200,38") +
           Sentence("GPGSV,2,2,05,05,60,300,33") + Sentence("GLGSV,1,1,01,70,55,120,41") +
           Sentence("GPRMC,080000.00,A,3113.8250,N,12128.4258,E,0.5,45.0,140326,,,A");
}

struct Expected {
    int system;
    int number;
    int elevation;
    int azimuth;
    bool used;
    QPoint at;  // worked by hand on the plot {90, 5, 388, 305}: centre (239, 155), radius 149
};
const Expected kSky[] = {
    {P::kGps, 1, 90, 17, true, {239, 155}},   // the zenith
    {P::kGps, 2, 0, 90, false, {388, 155}},   // east, on the circle
    {P::kGps, 3, 45, 45, true, {313, 80}},    // r 105.36: 239 + 74.5, 155 - 74.5
    {P::kGps, 4, 30, 200, true, {194, 276}},  // r 129.04, a 250: 239 - 44.1, 155 + 121.3
    {P::kGps, 5, 60, 300, true, {174, 117}},  // r 74.5, a 150: 239 - 64.5, 155 - 37.25
    // The component keeps GLONASS 65-96 as 38-69: 70 becomes 43.
    {P::kGlonass, 43, 55, 120, true, {313, 197}},  // r 85.46, a 330: 239 + 74.0, 155 + 42.7
};

class SkyplotOnTheComponent : public RoverClientFixture {
protected:
    SkyplotOnTheComponent() : RoverClientFixture(TeardownOrder::ClientThenPump) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoverClientFixture::SetUp());
        const int boardType = BoardType();
        sky.SetBoardTypeQuery([boardType] { return boardType; });
    }
    void CloseScreens() override
    {
        if (sky.IsOpen())
            sky.DestroyModeless();
    }

    // What the rover plays, and the main window's board type.
    virtual std::string Epoch() const { return SkyEpoch(); }
    std::string RoverStream() const override { return Epoch(); }
    // The log/unlog board: GLONASS 43 is labelled "R6".
    virtual int BoardType() const { return 2; }

    CSkyplotDlg sky;
};

// The first epoch of the demo recording (what ./run.sh plays), on the
// board type of a computer without a handheld model.
class DemoRecordingOnTheComponent : public SkyplotOnTheComponent {
protected:
    std::string Epoch() const override
    {
        std::ifstream in(std::string(TESSARY_TEST_DATA) + "/streams/demo_rover.nmea", std::ios::binary);
        std::string epoch;
        std::string line;
        while (std::getline(in, line)) {
            epoch += line + "\n";  // the CR stays in the line
            if (line.rfind("$GPZDA", 0) == 0)
                break;
        }
        return epoch;
    }
    int BoardType() const override { return 0; }
};

TEST_F(SkyplotOnTheComponent, SatellitesOfTheGsvSentencesSitAtTheirComputedPlaces)
{
    ASSERT_TRUE(sky.CreateModeless());
    ASSERT_TRUE(uitest::WaitUntil(
        [&] { return sky.Satellites(P::kGps).size() == 5 && sky.Satellites(P::kGlonass).size() == 1; }, 20000));
    const QImage page = sky.grab().toImage();
    for (const Expected& e : kSky) {
        SCOPED_TRACE(std::to_string(e.system) + "/" + std::to_string(e.number));
        const std::vector<CSatelliteRecord>& table = sky.Satellites(e.system);
        const auto record =
            std::find_if(table.begin(), table.end(), [&](const CSatelliteRecord& r) { return r.number == e.number; });
        ASSERT_NE(record, table.end());
        EXPECT_EQ(record->elevation, e.elevation);
        EXPECT_EQ(record->azimuth, e.azimuth);
        if (e.system == P::kGps) {
            EXPECT_EQ(record->used != FALSE, e.used);
        }
        EXPECT_EQ(P::SatellitePoint(e.elevation, e.azimuth), e.at);
        const QColor colour = P::SystemColour(e.system);
        const QRgb pixel = page.pixel(e.at);
        EXPECT_EQ(QColor(pixel).rgb(), colour.rgb());
    }
    EXPECT_EQ(sky.SatelliteCount(P::kGps), 5);
    EXPECT_EQ(sky.UsedCount(P::kGps), 4);
    // The fix quality of the GGA sentences: single point.
    EXPECT_TRUE(uitest::WaitUntil([&] { return sky.Quality() == Single; }, 20000));
    EXPECT_TRUE(uitest::SaveScreenshot(&sky, "CSkyplotDlg-receiver"));
    sky.DestroyModeless();
}

TEST_F(DemoRecordingOnTheComponent, GlonassSatellitesAreLabelledByTheirSlots)
{
    ASSERT_FALSE(Epoch().empty());
    ASSERT_TRUE(sky.CreateModeless());
    ASSERT_TRUE(uitest::WaitUntil([&] { return sky.Satellites(P::kGlonass).size() == 5; }, 20000));
    // The recording's NMEA numbers 65, 66, 72, 81 and 88 are the slots
    // 65 - 64 = 1, 2, 8, 17 and 24; the component reports them as 38-61.
    std::vector<int> reported;
    for (const CSatelliteRecord& record : sky.Satellites(P::kGlonass))
        reported.push_back(record.number);
    EXPECT_EQ(reported, (std::vector<int>{38, 39, 45, 54, 61}));
    EXPECT_EQ(sky.SatelliteLabels(P::kGlonass), (std::vector<std::u16string>{u"R1", u"R2", u"R8", u"R17", u"R24"}));
    // Shown with GLONASS selected, so its bars carry the same labels.
    sky.OnLButtonDown(P::LegendDot(P::kGlonass).center());
    EXPECT_TRUE(uitest::SaveScreenshot(&sky, "CSkyplotDlg-demo-recording-glonass"));
    sky.DestroyModeless();
}

}  // namespace
