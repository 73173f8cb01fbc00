// Dialog base of the settings program. A screen declares its controls in one
// table (id, kind, rectangle, text, flags); every time the screen opens, the
// controls are created from the table, `OnInitDialog` runs once, and the
// window is shown, modal or modeless. When it closes, `OnDestroy` runs and the
// controls are destroyed again; the dialog object and its members live on.
//
// Widgets are touched on the user-interface thread only. Component threads
// hand their data over with PostToUi (UiThread.h).
#pragma once

#include <QDialog>
#include <QRect>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QTimer;

namespace tessary::ui {

// End codes of a modal run.
enum EndCode : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDCLOSE = 8,
};

// Id of controls that nobody looks up (static texts, icons).
constexpr int kNoId = -1;

enum class ControlKind {
    PushButton,
    CheckBox,
    StaticText,
    Icon,  // static picture; text = image name (see Images.h)
    Edit,  // single line
    PasswordEdit,
    DigitsEdit,  // accepts the digits 0-9 only
    MultiLineEdit,
    ComboEdit,   // combo box with an edit field
    ComboList,   // drop-down list
    ListReport,  // list view in report mode: columns, whole-row selection
    Tab,         // tab control (TabControl.h); the pages are dialogs of their own
    CustomArea,  // painted by the dialog's OnPaintArea
    GroupBox,
};

enum ControlFlags : uint32_t {
    kFlagNone = 0,
    kDisabled = 1u << 0,
    kHidden = 1u << 1,
    kReadOnly = 1u << 2,
    kBorder = 1u << 3,       // static text with a frame
    kAlignCenter = 1u << 4,  // static text centred
    kAlignRight = 1u << 5,
    kDefaultButton = 1u << 6,
    kScaleY = 1u << 7,  // top and height multiplied by LayoutScale (pixel rectangles)
};

enum class Units {
    DialogUnits,  // 3 pixels per unit
    Pixels,       // as they stand
};

// One row of a control table. `text` is UTF-8; when `string_id` is non-zero
// the text comes from the string table instead.
struct ControlSpec {
    int id;
    ControlKind kind;
    QRect rect;  // x, y, width, height in the template's units
    const char* text;
    int string_id;
    uint32_t flags;
};

struct DialogTemplate {
    int template_id;      // the system's dialog number (texts of translations are keyed by it)
    const char* caption;  // UTF-8; empty: no caption
    Units units;
    QSize size;  // in `units`
    const ControlSpec* controls;
    size_t control_count;
};

// What a control reports to its dialog.
enum class Notify {
    Clicked,     // push button or check box
    SelChange,   // combo box, list view or tab selection changed
    EditChange,  // text of an edit or editable combo box changed by the user
    SetFocus,
    KillFocus,
    DoubleClick,  // list view row
};

class Dialog : public QDialog {
    Q_OBJECT

public:
    explicit Dialog(const DialogTemplate& layout, QWidget* parent = nullptr);
    ~Dialog() override;

    // Creates the controls, runs OnInitDialog, shows the dialog and waits until
    // it ends; gives the end code. A dialog already open gives -1.
    int RunModal(QWidget* parent = nullptr);
    // Creates the controls, runs OnInitDialog and shows the dialog without
    // waiting. False when it is open already.
    bool CreateModeless(QWidget* parent = nullptr);
    // The same as a page inside `parent` (a tab page): no frame of its own,
    // placed at `rect` of the parent.
    bool CreateAsChild(QWidget* parent, const QRect& rect);
    // Closes a modeless dialog or a page (OnDestroy, controls destroyed).
    void DestroyModeless();
    bool IsOpen() const { return m_open; }

    // Ends a modal run with `code` (or closes a modeless dialog).
    void End(int code);
    // The program's exit asks the dialog to go (a termination signal). The
    // default closes it as Escape or its close button does. A dialog whose
    // work must not be cut refuses and tells the user that the program will
    // exit once that work is done; the exit asks again until it has gone.
    virtual void CloseForExit() { close(); }

    // The whole dialog.
    void EnableDialog(bool enable) { setEnabled(enable); }

    // Controls by id. With several controls of one id (kNoId), the first in
    // table order. Null when there is none.
    QWidget* Item(int id) const;
    template <class T>
    T* ItemAs(int id) const
    {
        return qobject_cast<T*>(Item(id));
    }
    // The first control of `id` that is of `kind` (the first static text of
    // kNoId, skipping icons and group boxes of that id).
    QWidget* ItemOfKind(int id, ControlKind kind) const;
    // The control at `index` in table order (controls added later follow).
    QWidget* ItemAt(size_t index) const;

    void SetItemText(int id, std::u16string_view text);
    std::u16string ItemText(int id) const;
    void EnableItem(int id, bool enable);
    void ShowItem(int id, bool show);
    bool IsItemEnabled(int id) const;
    bool IsItemVisible(int id) const;
    void SetChecked(int id, bool checked);
    bool IsChecked(int id) const;

    // Combo boxes.
    void ComboClear(int id);
    int ComboAdd(int id, std::u16string_view text);
    int ComboCount(int id) const;
    void ComboSelect(int id, int index);
    int ComboSelected(int id) const;
    // Selects the row whose text equals `text` exactly; gives its index or -1
    // (the selection is then left as it was).
    int ComboSelectText(int id, std::u16string_view text);
    std::u16string ComboText(int id, int index) const;

    // List views in report mode.
    void ListSetColumns(int id, const std::vector<std::pair<std::u16string, int>>& titles_and_widths);
    int ListAddRow(int id, const std::vector<std::u16string>& cells);
    void ListClear(int id);
    int ListRowCount(int id) const;
    std::u16string ListCell(int id, int row, int column) const;
    int ListSelected(int id) const;
    void ListSelect(int id, int row);

    // Tab controls (TabControl.h): the tabs along the top, the pages
    // children of the control.
    int TabAdd(int id, std::u16string_view text);
    int TabSelected(int id) const;
    void TabSelect(int id, int index);
    // Every tab `size` pixels; a tab never narrower than `width`.
    void TabSetItemSize(int id, const QSize& size);
    void TabSetMinWidth(int id, int width);

    // Adds a control at run time (screens that create their controls in
    // OnInitDialog). Only while open; destroyed with the others.
    QWidget* AddControl(const ControlSpec& spec, Units units = Units::Pixels);

    // Timers by id: a second StartTimer of the same id restarts it.
    void StartTimer(int id, int interval_ms);
    bool StopTimer(int id);
    bool IsTimerRunning(int id) const;

    // Repaints the dialog and its painted areas.
    void Redraw();

    // Layout of the screens.
    QRect ItemRect(int id) const;  // in the dialog's client pixels; empty without the control
    void MoveItem(int id, const QRect& rect);
    // Places the dialog at (0, 0) with the screen's width and height (Screen.h).
    void CoverScreen();
    // Moves each control of `ids` so that its bottom edge lies `margin` pixels
    // above the bottom of the screen, keeping its x, width and height.
    void PlaceAtScreenBottom(std::initializer_list<int> ids, int margin = 3);

    const DialogTemplate& Layout() const { return m_layout; }

protected:
    // Runs once after the controls exist, before the first show of this opening.
    virtual bool OnInitDialog() { return true; }
    // Runs when the window goes away, while the controls still exist.
    virtual void OnDestroy() {}
    // Control notifications. The default ends the dialog on IDOK and IDCANCEL clicks.
    virtual void OnCommand(int id, Notify code);
    virtual void OnTimer(int id) { (void)id; }
    // Background and page painting of the dialog itself; return true when the
    // whole page was painted (no default background then).
    virtual bool OnEraseBkgnd(QPainter& painter)
    {
        (void)painter;
        return false;
    }
    virtual void OnPaint(QPainter& painter) { (void)painter; }
    // Painting of a CustomArea control.
    virtual void OnPaintArea(int id, QPainter& painter)
    {
        (void)id;
        (void)painter;
    }
    // A tap (press and release without a hold) on the dialog's own surface, and
    // a tap-and-hold there (TapAndHold.h).
    virtual void OnLButtonDown(const QPoint& point) { (void)point; }
    virtual void OnTapAndHold(const QPoint& point) { (void)point; }
    // A change of the system's settings, which the handheld broadcast to its
    // windows: here the program's language or locale (Qt's LanguageChange and
    // LocaleChange, as a translator or locale change sends them) or the
    // screen (the primary display's geometry, or another primary display).
    // Runs on the user-interface thread while the dialog is open, once for a
    // burst of such changes. The default does nothing: Qt has adjusted its
    // own widgets already.
    virtual void OnSettingChange() {}

    void changeEvent(QEvent* event) override;

    void paintEvent(QPaintEvent* event) override;
    void done(int code) override;
    void accept() override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PaintArea;
    struct Control {
        int id;
        ControlKind kind;
        QWidget* widget;
    };

    void Build(QWidget* parent);
    void Teardown();
    QWidget* CreateControl(const ControlSpec& spec, Units units, int occurrence);
    void Connect(const Control& control);
    const Control* Find(int id) const;
    QString TemplateText(const char* utf8, int string_id, const std::string& key) const;
    // Settings changes: the screen watched while open, one call per burst.
    void WatchScreen();
    void PostSettingChange();

    DialogTemplate m_layout;
    std::vector<Control> m_controls;
    std::map<int, QTimer*> m_timers;
    class TapAndHold* m_tap = nullptr;
    bool m_open = false;
    bool m_modal = false;
    bool m_inTeardown = false;
    bool m_endedEarly = false;
    int m_earlyCode = 0;
    bool m_settingChangePosted = false;
    std::vector<QMetaObject::Connection> m_screenWatch;
};

}  // namespace tessary::ui
