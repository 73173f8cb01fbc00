#include "text_fit.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTextItem>
#include <QWidget>
#include <algorithm>

namespace uitest {
namespace {

const char* const kControlIdProperty = "tessaryControlId";

int ControlId(const QWidget* control)
{
    // A tab strip, a list's column titles or a drop-down's parts belong to
    // the control that made them; the walk ends at the dialog (a tab page).
    for (const QWidget* w = control; w && !qobject_cast<const QDialog*>(w); w = w->parentWidget()) {
        const QVariant id = w->property(kControlIdProperty);
        if (id.isValid())
            return id.toInt();
    }
    return -1;
}

bool Fits(const TextMisfit& m)
{
    return !m.outside && m.needed.width() <= m.available.width() && m.needed.height() <= m.available.height();
}

// One text of a control as measured; whether it fits is decided later.
void Add(std::vector<TextMisfit>& out, const QWidget* control, const char* kind, const QString& text,
         const QSize& needed, const QSize& available)
{
    TextMisfit measured;
    measured.id = ControlId(control);
    measured.kind = QString::fromLatin1(kind);
    measured.text = text;
    measured.needed = needed;
    measured.available = available;
    out.push_back(measured);
}

// The style's width for the text with the button's margins and frame. The
// option carries no text, so that the style's minimum width of a button
// with a text (80 pixels in some styles) does not hide a text that is wider
// than what remains of a narrower button.
void CheckPushButton(std::vector<TextMisfit>& out, const QPushButton* button)
{
    const QString text = button->text();
    if (text.isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.features = QStyleOptionButton::None;
    if (button->isFlat())
        option.features |= QStyleOptionButton::Flat;
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    const QFontMetrics metrics(button->font());
    const QSize textSize = metrics.size(Qt::TextShowMnemonic, text);
    const QSize withMargins =
        button->style()->sizeFromContents(QStyle::CT_PushButton, &option, textSize, button).expandedTo(textSize);
    const QRect label = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    Add(out,
        button,
        "push button",
        text,
        QSize(withMargins.width(), textSize.height()),
        QSize(button->width(), label.height()));
}

// Box or circle, spacing and text: the style's size, which is the size hint.
void CheckIndicatorButton(std::vector<TextMisfit>& out, const QAbstractButton* button, const char* kind)
{
    if (button->text().isEmpty())
        return;
    Add(out, button, kind, button->text(), button->sizeHint(), button->size());
}

// Where a label draws its text: its rectangle less frame and margin, and
// less the indent a framed label keeps (half an "x").
QRect LabelTextArea(const QLabel* label)
{
    QRect area = label->contentsRect();
    const int margin = label->margin();
    area.adjust(margin, margin, -margin, -margin);
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    if (indent > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        if (align & Qt::AlignLeft)
            area.setLeft(area.left() + indent);
        if (align & Qt::AlignRight)
            area.setRight(area.right() - indent);
        if (align & Qt::AlignTop)
            area.setTop(area.top() + indent);
        if (align & Qt::AlignBottom)
            area.setBottom(area.bottom() - indent);
    }
    return area;
}

// The text laid out as the label draws it (its alignment carries the word
// wrap): a word wider than the area sticks out, and so do lines below it.
void CheckLabel(std::vector<TextMisfit>& out, const QLabel* label)
{
    const QString text = label->text();
    if (text.isEmpty() || label->textFormat() == Qt::RichText)
        return;
    const QRect area = LabelTextArea(label);
    int flags = static_cast<int>(label->alignment()) | Qt::TextForceLeftToRight;
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    const QRect bounds = QFontMetrics(label->font()).boundingRect(area, flags, text);
    Add(out, label, "static text", text, bounds.size(), area.size());
}

void CheckGroupBox(std::vector<TextMisfit>& out, const QGroupBox* box)
{
    const QString title = box->title();
    if (title.isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = title;
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    const QSize text = QFontMetrics(box->font()).size(Qt::TextShowMnemonic, title);
    // The title's place, measured from the box's left edge, within the box.
    Add(out,
        box,
        "group box",
        title,
        QSize(std::max(label.right() + 1, label.left() + text.width()), std::max(label.height(), text.height())),
        QSize(box->width(), std::max(label.height(), text.height())));
}

// Each tab's text within the area the style leaves it (the strip elides or
// clips what is wider).
void CheckTabs(std::vector<TextMisfit>& out, const QTabBar* bar)
{
    const QFontMetrics metrics(bar->font());
    for (int i = 0; i < bar->count(); ++i) {
        const QString text = bar->tabText(i);
        if (text.isEmpty() || !bar->isTabVisible(i))
            continue;
        QStyleOptionTab option;
        option.initFrom(bar);
        option.rect = bar->tabRect(i);
        option.text = text;
        option.shape = bar->shape();
        option.documentMode = bar->documentMode();
        option.icon = bar->tabIcon(i);
        option.iconSize = bar->iconSize();
        const QRect area = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        Add(out, bar, "tab", text, metrics.size(Qt::TextShowMnemonic, text), area.size());
    }
}

// The rows of a drop-down list within its text field (the closed box shows
// the chosen row there, one pixel in from either side). Editable boxes hold
// what the user typed or chose, not texts of the program.
void CheckDropDown(std::vector<TextMisfit>& out, const QComboBox* combo)
{
    if (combo->isEditable())
        return;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const QSize available(field.width() - 2, field.height());
    const QFontMetrics metrics(combo->font());
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        Add(out, combo, "drop-down row", text, metrics.size(Qt::TextSingleLine, text), available);
    }
}

void CheckColumnTitles(std::vector<TextMisfit>& out, const QHeaderView* header)
{
    const QAbstractItemModel* model = header->model();
    if (!model || header->isHidden())
        return;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        const QString text = model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = section;
        option.text = text;
        option.orientation = header->orientation();
        option.textAlignment = header->defaultAlignment();
        const QSize needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
        Add(out,
            header,
            "column title",
            text,
            QSize(needed.width(), needed.height()),
            QSize(header->sectionSize(section), header->height()));
    }
}

// Every text of one control as measured, and the control's place when it
// reaches beyond the window (the screen's edge cuts it, whatever its text).
void MeasureControl(std::vector<TextMisfit>& out, const QWidget* window, const QWidget* control)
{
    const size_t before = out.size();
    if (const auto* button = qobject_cast<const QPushButton*>(control))
        CheckPushButton(out, button);
    else if (const auto* box = qobject_cast<const QCheckBox*>(control))
        CheckIndicatorButton(out, box, "check box");
    else if (const auto* radio = qobject_cast<const QRadioButton*>(control))
        CheckIndicatorButton(out, radio, "radio button");
    else if (const auto* label = qobject_cast<const QLabel*>(control))
        CheckLabel(out, label);
    else if (const auto* group = qobject_cast<const QGroupBox*>(control))
        CheckGroupBox(out, group);
    else if (const auto* bar = qobject_cast<const QTabBar*>(control))
        CheckTabs(out, bar);
    else if (const auto* combo = qobject_cast<const QComboBox*>(control))
        CheckDropDown(out, combo);
    else if (const auto* header = qobject_cast<const QHeaderView*>(control))
        CheckColumnTitles(out, header);
    if (out.size() == before)
        return;
    const QRect onWindow(control->mapTo(window, QPoint(0, 0)), control->size());
    if (!window->rect().contains(onWindow)) {
        TextMisfit misfit;
        misfit.id = ControlId(control);
        misfit.kind = QString::fromLatin1(control->metaObject()->className());
        misfit.text = out[before].text;
        misfit.needed = onWindow.size();
        misfit.available = window->size();
        misfit.outside = true;
        out.push_back(misfit);
    }
}

std::vector<TextMisfit> Measure(const QWidget* window, const QWidget* only)
{
    std::vector<TextMisfit> out;
    if (only) {
        if (only->isVisibleTo(window))
            MeasureControl(out, window, only);
        return out;
    }
    for (const QWidget* control : window->findChildren<QWidget*>())
        if (control->isVisibleTo(window))
            MeasureControl(out, window, control);
    return out;
}

std::vector<TextMisfit> WithoutFits(std::vector<TextMisfit> measured)
{
    measured.erase(std::remove_if(measured.begin(), measured.end(), [](const TextMisfit& m) { return Fits(m); }),
                   measured.end());
    return measured;
}

// A paint engine that only records the texts it is given: their place and
// size on the page, and the room the painter leaves them there.
class TextRecordingEngine : public QPaintEngine {
public:
    struct Painted {
        QString text;
        QRectF ink;   // the glyphs' own outline on the page
        QRectF room;  // the clip's bounds within the page
    };

    explicit TextRecordingEngine(const QSize& size) : QPaintEngine(QPaintEngine::AllFeatures), m_size(size) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QPainter* painter = this->painter();
        const QTransform transform = painter->transform();
        // The glyphs themselves, not their advances: a clip that takes only
        // a glyph's side bearing cuts nothing that shows.
        const QRectF ink = QFontMetricsF(item.font()).tightBoundingRect(item.text()).translated(p);
        QRectF room(QPointF(0, 0), QSizeF(m_size));
        if (painter->hasClipping())
            room = room.intersected(transform.mapRect(painter->clipBoundingRect()));
        m_painted.push_back(Painted{item.text(), transform.mapRect(ink), room});
    }
    Type type() const override { return QPaintEngine::User; }

    const std::vector<Painted>& PaintedTexts() const { return m_painted; }

private:
    QSize m_size;
    std::vector<Painted> m_painted;
};

// A page of the screen's size and resolution that records its texts.
class TextRecordingPage : public QPaintDevice {
public:
    explicit TextRecordingPage(const QSize& size) : m_engine(size), m_like(size, QImage::Format_ARGB32_Premultiplied) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const TextRecordingEngine& Engine() const { return m_engine; }

protected:
    // What an image of the page's size answers (the screens paint into one).
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_like.width();
        case PdmHeight: return m_like.height();
        case PdmWidthMM: return m_like.widthMM();
        case PdmHeightMM: return m_like.heightMM();
        case PdmNumColors: return m_like.colorCount();
        case PdmDepth: return m_like.depth();
        case PdmDpiX: return m_like.logicalDpiX();
        case PdmDpiY: return m_like.logicalDpiY();
        case PdmPhysicalDpiX: return m_like.physicalDpiX();
        case PdmPhysicalDpiY: return m_like.physicalDpiY();
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    mutable TextRecordingEngine m_engine;
    QImage m_like;
};

}  // namespace

std::vector<TextMisfit> PaintedTextsThatDoNotFit(const QSize& size, const std::function<void(QPainter&)>& paint)
{
    TextRecordingPage page(size);
    {
        QPainter painter(&page);
        paint(painter);
    }
    // A hundredth of a pixel for the rounding of the places.
    constexpr qreal kSlack = 0.01;
    std::vector<TextMisfit> out;
    for (const TextRecordingEngine::Painted& painted : page.Engine().PaintedTexts()) {
        const QRectF room = painted.room.adjusted(-kSlack, -kSlack, kSlack, kSlack);
        if (room.contains(painted.ink))
            continue;
        TextMisfit misfit;
        misfit.kind = QStringLiteral("painted text");
        misfit.text = painted.text;
        misfit.needed = painted.ink.toAlignedRect().size();
        misfit.available = painted.room.toAlignedRect().size();
        misfit.placed = painted.ink.toAlignedRect();
        misfit.room = painted.room.toAlignedRect();
        out.push_back(misfit);
    }
    return out;
}

std::vector<TextMisfit> TextMisfitsOf(const QWidget* window, const QWidget* control)
{
    return WithoutFits(Measure(window, control));
}

std::vector<TextMisfit> TextsThatDoNotFit(const QWidget* window) { return WithoutFits(Measure(window, nullptr)); }

std::vector<ShownText> ShownTexts(const QWidget* window)
{
    std::vector<ShownText> shown;
    for (const TextMisfit& m : Measure(window, nullptr))
        if (!m.outside && !m.text.isEmpty())
            shown.push_back(ShownText{m.id, m.kind, m.text});
    return shown;
}

std::string Describe(const std::string& screen, const TextMisfit& misfit)
{
    const QString size = QStringLiteral("%1x%2");
    QString line;
    if (misfit.outside) {
        line = QStringLiteral("%1 %2 reaches beyond the window (%3 on %4)")
                   .arg(misfit.kind)
                   .arg(misfit.id)
                   .arg(size.arg(misfit.needed.width()).arg(misfit.needed.height()))
                   .arg(size.arg(misfit.available.width()).arg(misfit.available.height()));
    } else if (!misfit.room.isNull()) {
        line = QStringLiteral("%1 \"%2\" at %3,%4 %5 is cut by its room %6,%7 %8")
                   .arg(misfit.kind)
                   .arg(misfit.text)
                   .arg(misfit.placed.x())
                   .arg(misfit.placed.y())
                   .arg(size.arg(misfit.placed.width()).arg(misfit.placed.height()))
                   .arg(misfit.room.x())
                   .arg(misfit.room.y())
                   .arg(size.arg(misfit.room.width()).arg(misfit.room.height()));
    } else {
        line = QStringLiteral("%1 %2 \"%3\" needs %4, has %5")
                   .arg(misfit.kind)
                   .arg(misfit.id)
                   .arg(misfit.text)
                   .arg(size.arg(misfit.needed.width()).arg(misfit.needed.height()))
                   .arg(size.arg(misfit.available.width()).arg(misfit.available.height()));
    }
    return screen + ": " + line.toStdString();
}

}  // namespace uitest
