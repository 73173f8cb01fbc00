// Whether the texts of a screen fit their controls: every visible push
// button, check box, radio button, static text, group box title, tab,
// drop-down row and list column title of a window is measured with the
// control's own font (QFontMetrics of the widget) and the style's margins,
// and compared with the room the control gives its text:
//
//   push button    the style's size for the text (sizeFromContents, margins
//                  and frame, without the style's minimum width) within the
//                  button's width; the text's line within the label area
//   check box,     the style's size for box and text (the widget's size hint)
//   radio button   within the control
//   static text    the text as the label draws it (word wrap on, the label's
//                  frame, margin and indent off its rectangle): every line
//                  and the lines' total height within that area
//   group box      the title's rectangle within the box
//   tab            the text within the style's text area of the tab
//   drop-down row  every row within the box's text field
//   column title   the style's size for the title within the column
//
// A control that does not lie inside the window is reported too: the screen
// edge cuts whatever it shows.
//
// Texts a screen paints itself are recorded as the painter hands them on
// (each run of glyphs with its place and size) and checked against the box
// the painter clips them to (a painter clips a text to its box when it does
// not fit) and against the page's edges.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QPainter;
class QWidget;

namespace uitest {

struct TextMisfit {
    int id = -1;           // control id (-1 for texts without one)
    QString kind;          // "push button", "static text", "tab" ...
    QString text;          // as the control holds it
    QSize needed;          // what the text takes, margins included
    QSize available;       // what the control gives it
    bool outside = false;  // the control reaches beyond the window
    QRect placed, room;    // a painted text: where it went, where it could
};

// A text a control shows (each tab, drop-down row and column title on its own).
struct ShownText {
    int id = -1;
    QString kind;
    QString text;
};

// Every visible text control of `window` and its child windows (tab pages)
// whose text does not fit, in the order the controls were made.
std::vector<TextMisfit> TextsThatDoNotFit(const QWidget* window);
// The same for one control (a label whose text a screen sets later).
std::vector<TextMisfit> TextMisfitsOf(const QWidget* window, const QWidget* control);

// The texts of the visible text controls of `window` (the same controls as
// above), empty ones left out.
std::vector<ShownText> ShownTexts(const QWidget* window);

// The painted texts of `paint` on a page of `size` that are cut by their
// box or by the page's edge ("painted text", id -1).
std::vector<TextMisfit> PaintedTextsThatDoNotFit(const QSize& size, const std::function<void(QPainter&)>& paint);

// "<screen>: <kind> <id> "<text>" needs WxH, has WxH" for a failure message.
std::string Describe(const std::string& screen, const TextMisfit& misfit);

}  // namespace uitest
