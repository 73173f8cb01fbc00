// The check of the screen-text tests (text_fit.h): controls whose text is
// wider or taller than the room their style and frame leave it are named,
// controls that hold their text are not, and texts a screen paints are
// caught when their box or the page's edge cuts them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QtMath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabControl.h"
#include "text_fit.h"
#include "ui_test_util.h"

using namespace tessary::ui;

namespace {

const DialogTemplate kWindow = {901, "", Units::Pixels, QSize(480, 640), nullptr, 0};

class Window : public Dialog {
public:
    Window() : Dialog(kWindow) {}
};

// One control of `kind` with `text` at `rect` in a fresh 480 x 640 window;
// `adjust` may change it before the check.
struct Placed {
    ~Placed()
    {
        if (window && window->IsOpen())
            window->DestroyModeless();
    }
    Placed(Placed&&) = default;

    std::unique_ptr<Window> window;
    QWidget* control = nullptr;
};
Placed Place(ControlKind kind, const char* text, const QRect& rect, uint32_t flags = 0,
             const std::function<void(QWidget*)>& adjust = {})
{
    Placed placed{std::make_unique<Window>(), nullptr};
    EXPECT_TRUE(placed.window->CreateModeless());
    placed.control = placed.window->AddControl(ControlSpec{1234, kind, rect, text, 0, flags});
    if (adjust)
        adjust(placed.control);
    return placed;
}

// The sky plot's button height: a text wider than the style's minimum
// button width of 80 pixels.
QFont ButtonFont()
{
    QFont font;
    font.setPixelSize(25);
    return font;
}

TEST(TextFit, PushButtonsNeedTheStylesSizeForTheirText)
{
    // Qt's own size for a button with a long text (wider than any minimum
    // width of the style) is the room the text needs.
    QPushButton reference(QStringLiteral("Coordinates"));
    reference.setFont(ButtonFont());
    const int needed = reference.sizeHint().width();
    const int height = reference.sizeHint().height() + 4;
    const struct {
        const char* text;
        int width;
        bool fits;
    } cases[] = {
        {"Coordinates", needed, true},
        {"Coordinates", needed - 1, false},
        {"&Coordinates", needed, true},  // the mnemonic takes no room
        {"SNR", 79, true},               // narrower than the style's least width of a button with a text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        Placed p = Place(ControlKind::PushButton, c.text, QRect(10, 10, c.width, height), 0, [](QWidget* w) {
            w->setFont(ButtonFont());
        });
        const std::vector<uitest::TextMisfit> misfits = uitest::TextsThatDoNotFit(p.window.get());
        ASSERT_EQ(misfits.size(), c.fits ? 0u : 1u);
        if (!c.fits) {
            EXPECT_EQ(misfits[0].id, 1234);
            EXPECT_EQ(misfits[0].kind, QStringLiteral("push button"));
            EXPECT_EQ(misfits[0].text, QString::fromUtf8(c.text));
            EXPECT_EQ(misfits[0].needed.width(), needed);
            EXPECT_EQ(misfits[0].available.width(), c.width);
            EXPECT_NE(uitest::Describe("screen", misfits[0]).find("screen: push button 1234 \"Coordinates\""),
                      std::string::npos);
        }
    }
}

TEST(TextFit, StaticTextsWrapOntoLinesThatMustAllFit)
{
    const QFontMetrics metrics{QFont()};
    const int line = metrics.lineSpacing();
    const int wordWidth = metrics.horizontalAdvance(QStringLiteral("Ellipsoidal"));
    const int oneLineWidth = metrics.horizontalAdvance(QStringLiteral("Ellipsoidal height"));
    // Room for the longer word but not for both words on one line.
    const int narrow = wordWidth + 4;
    ASSERT_LT(narrow, oneLineWidth);
    const struct {
        const char* legend;
        const char* text;
        QSize size;
        uint32_t flags;
        bool fits;
    } cases[] = {
        {"one line in a one-line label", "Ell. height", QSize(oneLineWidth, line + 2), 0, true},
        {"two lines in a one-line label", "Ellipsoidal height", QSize(narrow, line + 2), 0, false},
        {"two lines in a two-line label", "Ellipsoidal height", QSize(narrow, 2 * line + 2), 0, true},
        {"a word wider than the label", "Ellipsoidal", QSize(wordWidth - 2, 4 * line), 0, false},
        {"exactly as wide, no frame", "Ellipsoidal", QSize(wordWidth, line + 2), 0, true},
        // A frame takes a pixel on each side and the label keeps half an "x"
        // of indent from it.
        {"as wide as the text, framed", "Ellipsoidal", QSize(wordWidth + 2, line + 4), kBorder, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Placed p = Place(ControlKind::StaticText, c.text, QRect(QPoint(10, 10), c.size), c.flags);
        const std::vector<uitest::TextMisfit> misfits = uitest::TextsThatDoNotFit(p.window.get());
        EXPECT_EQ(misfits.size(), c.fits ? 0u : 1u);
        for (const uitest::TextMisfit& m : misfits)
            EXPECT_EQ(m.kind, QStringLiteral("static text"));
    }
}

TEST(TextFit, CheckBoxesTabsAndDropDownRows)
{
    {
        QCheckBox reference(QStringLiteral("Output raw data"));
        const QSize needed = reference.sizeHint();
        Placed fits = Place(ControlKind::CheckBox, "Output raw data", QRect(QPoint(10, 10), needed));
        EXPECT_TRUE(uitest::TextsThatDoNotFit(fits.window.get()).empty());
        Placed cut =
            Place(ControlKind::CheckBox, "Output raw data", QRect(10, 10, needed.width() - 1, needed.height()));
        const auto misfits = uitest::TextsThatDoNotFit(cut.window.get());
        ASSERT_EQ(misfits.size(), 1u);
        EXPECT_EQ(misfits[0].kind, QStringLiteral("check box"));
    }
    {
        // Tabs of a fixed size: a text wider than the tab is named, one that
        // fits is not.
        Placed p = Place(ControlKind::Tab, "", QRect(0, 0, 480, 300));
        auto* tabs = static_cast<TabControl*>(p.control);
        tabs->Bar()->addTab(QStringLiteral("NMEA"));
        tabs->Bar()->addTab(QStringLiteral("Command terminal"));
        const int commandWidth =
            QFontMetrics(tabs->Bar()->font()).horizontalAdvance(QStringLiteral("Command terminal"));
        tabs->SetItemSize(QSize(commandWidth, 40));
        const auto misfits = uitest::TextsThatDoNotFit(p.window.get());
        ASSERT_EQ(misfits.size(), 1u);
        EXPECT_EQ(misfits[0].kind, QStringLiteral("tab"));
        EXPECT_EQ(misfits[0].text, QStringLiteral("Command terminal"));
        EXPECT_EQ(misfits[0].id, 1234);  // the strip belongs to its control
        tabs->SetItemSize(QSize(commandWidth + 60, 40));
        EXPECT_TRUE(uitest::TextsThatDoNotFit(p.window.get()).empty());
    }
    {
        // Rows of a drop-down list; an editable box holds what the user
        // typed and is left out.
        Placed list = Place(ControlKind::ComboList, "", QRect(10, 10, 120, 40));
        auto* combo = static_cast<QComboBox*>(list.control);
        combo->addItems({QStringLiteral("COM1"), QStringLiteral("COM4(Virtual) and a long tail")});
        const auto misfits = uitest::TextsThatDoNotFit(list.window.get());
        ASSERT_EQ(misfits.size(), 1u);
        EXPECT_EQ(misfits[0].kind, QStringLiteral("drop-down row"));
        EXPECT_EQ(misfits[0].text, QStringLiteral("COM4(Virtual) and a long tail"));
        Placed editable = Place(ControlKind::ComboEdit, "", QRect(10, 10, 120, 40));
        static_cast<QComboBox*>(editable.control)->addItem(QStringLiteral("COM4(Virtual) and a long tail"));
        EXPECT_TRUE(uitest::TextsThatDoNotFit(editable.window.get()).empty());
    }
}

TEST(TextFit, HiddenControlsAreLeftOutAndControlsOffTheWindowAreNamed)
{
    Placed hidden = Place(ControlKind::PushButton, "Coordinates", QRect(10, 10, 20, 40), kHidden);
    EXPECT_TRUE(uitest::TextsThatDoNotFit(hidden.window.get()).empty());
    EXPECT_TRUE(uitest::ShownTexts(hidden.window.get()).empty());

    Placed off = Place(ControlKind::PushButton, "Back", QRect(430, 600, 100, 38));
    const auto misfits = uitest::TextsThatDoNotFit(off.window.get());
    ASSERT_EQ(misfits.size(), 1u);
    EXPECT_TRUE(misfits[0].outside);
    EXPECT_EQ(misfits[0].text, QStringLiteral("Back"));
    const auto shown = uitest::ShownTexts(off.window.get());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, 1234);
    EXPECT_EQ(shown[0].text, QStringLiteral("Back"));
}

TEST(TextFit, PaintedTextsCutByTheirBoxOrThePageEdge)
{
    QFont font;
    font.setPixelSize(22);
    const QString text = QStringLiteral("Pseudorange diff.");
    const int width = qCeil(QFontMetricsF(font).tightBoundingRect(text).width());
    const struct {
        const char* legend;
        QRect box;
        bool fits;
    } cases[] = {
        {"box wide enough", QRect(10, 10, width + 10, 30), true},
        {"box narrower than the text", QRect(10, 10, width - 10, 30), false},
        {"box beyond the page's right edge", QRect(480 - width / 2, 10, width + 10, 30), false},
        {"box lower than the text", QRect(10, 10, width + 10, 8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const auto misfits = uitest::PaintedTextsThatDoNotFit(QSize(480, 640), [&](QPainter& painter) {
            painter.setFont(font);
            DrawTextInBox(painter, c.box, u"Pseudorange diff.", kTextLeft | kTextVCenter | kTextSingleLine);
        });
        ASSERT_EQ(misfits.size(), c.fits ? 0u : 1u);
        if (!c.fits) {
            EXPECT_EQ(misfits[0].kind, QStringLiteral("painted text"));
            EXPECT_EQ(misfits[0].text, text);
        }
    }
}

}  // namespace
