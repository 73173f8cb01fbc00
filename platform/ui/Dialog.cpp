#include "platform/ui/Dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include "platform/ui/Images.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/TabControl.h"
#include "platform/ui/TapAndHold.h"
#include "platform/ui/UiText.h"

namespace tessary::ui {

// A control painted by its dialog (ControlKind::CustomArea).
class PaintArea : public QWidget {
public:
    PaintArea(Dialog* dialog, int id) : QWidget(dialog), m_dialog(dialog), m_id(id) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_dialog->OnPaintArea(m_id, painter);
    }

private:
    Dialog* m_dialog;
    int m_id;
};

namespace {

const char* const kControlIdProperty = "tessaryControlId";

QString KeyOf(int template_id, int id, int occurrence)
{
    QString key = QStringLiteral("D%1.%2").arg(template_id).arg(id);
    if (occurrence > 0)
        key += QStringLiteral("#%1").arg(occurrence);
    return key;
}

Qt::Alignment LabelAlignment(uint32_t flags)
{
    if (flags & kAlignCenter)
        return Qt::AlignCenter;
    if (flags & kAlignRight)
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

Dialog::Dialog(const DialogTemplate& layout, QWidget* parent) : QDialog(parent), m_layout(layout)
{
    m_tap = new TapAndHold(
        this, [this](const QPoint& p) { OnLButtonDown(p); }, [this](const QPoint& p) { OnTapAndHold(p); });
}

Dialog::~Dialog() = default;

QString Dialog::TemplateText(const char* utf8, int string_id, const std::string& key) const
{
    if (string_id != 0)
        return ToQString(LoadUiString(string_id));
    std::u16string translated;
    if (!key.empty() && FindTranslatedText(key, &translated))
        return ToQString(translated);
    return QString::fromUtf8(utf8 ? utf8 : "");
}

void Dialog::Build(QWidget* parent)
{
    if (parent && parent != parentWidget())
        setParent(parent, windowFlags());
    const std::string caption_key = "D" + std::to_string(m_layout.template_id) + ".caption";
    setWindowTitle(TemplateText(m_layout.caption, 0, caption_key));
    QSize size = m_layout.size;
    if (m_layout.units == Units::DialogUnits)
        size *= kPixelsPerDialogUnit;
    resize(size);

    std::map<int, int> seen;
    for (size_t i = 0; i < m_layout.control_count; ++i) {
        const ControlSpec& spec = m_layout.controls[i];
        // Pictures and painted areas carry no text and take no place in the keys.
        const bool texted = spec.kind != ControlKind::Icon && spec.kind != ControlKind::CustomArea;
        CreateControl(spec, m_layout.units, texted ? seen[spec.id]++ : -1);
    }
    m_open = true;
    WatchScreen();
}

void Dialog::WatchScreen()
{
    for (const QMetaObject::Connection& connection : m_screenWatch)
        disconnect(connection);
    m_screenWatch.clear();
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!m_open || !application)
        return;
    m_screenWatch.push_back(connect(application, &QGuiApplication::primaryScreenChanged, this, [this] {
        WatchScreen();
        PostSettingChange();
    }));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_screenWatch.push_back(connect(screen, &QScreen::geometryChanged, this, [this] { PostSettingChange(); }));
}

void Dialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        PostSettingChange();
    QDialog::changeEvent(event);
}

void Dialog::PostSettingChange()
{
    // Qt hands one change to a window several ways (the application, the
    // parent window, the platform window): the first posts, the others join it.
    if (!m_open || m_settingChangePosted)
        return;
    m_settingChangePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_settingChangePosted = false;
            if (m_open)
                OnSettingChange();
        },
        Qt::QueuedConnection);
}

QWidget* Dialog::AddControl(const ControlSpec& spec, Units units)
{
    if (!m_open)
        return nullptr;
    return CreateControl(spec, units, -1);
}

QWidget* Dialog::CreateControl(const ControlSpec& spec, Units units, int occurrence)
{
    const std::string key =
        occurrence >= 0 ? KeyOf(m_layout.template_id, spec.id, occurrence).toStdString() : std::string();
    const QString text = TemplateText(spec.text, spec.kind == ControlKind::Icon ? 0 : spec.string_id, key);
    QWidget* widget = nullptr;
    switch (spec.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        button->setDefault((spec.flags & kDefaultButton) != 0);
        widget = button;
        break;
    }
    case ControlKind::CheckBox: widget = new QCheckBox(text, this); break;
    case ControlKind::StaticText: {
        auto* label = new QLabel(text, this);
        label->setAlignment(LabelAlignment(spec.flags));
        label->setWordWrap(true);
        if (spec.flags & kBorder)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        widget = label;
        break;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(this);
        label->setPixmap(UiImage(spec.string_id, 32));
        widget = label;
        break;
    }
    case ControlKind::Edit:
    case ControlKind::PasswordEdit:
    case ControlKind::DigitsEdit: {
        auto* edit = new QLineEdit(text, this);
        if (spec.kind == ControlKind::PasswordEdit)
            edit->setEchoMode(QLineEdit::Password);
        if (spec.kind == ControlKind::DigitsEdit)
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->setReadOnly((spec.flags & kReadOnly) != 0);
        widget = edit;
        break;
    }
    case ControlKind::MultiLineEdit: {
        auto* edit = new QPlainTextEdit(text, this);
        edit->setReadOnly((spec.flags & kReadOnly) != 0);
        widget = edit;
        break;
    }
    case ControlKind::ComboEdit:
    case ControlKind::ComboList: {
        auto* combo = new QComboBox(this);
        combo->setEditable(spec.kind == ControlKind::ComboEdit);
        if (combo->isEditable())
            combo->setInsertPolicy(QComboBox::NoInsert);
        widget = combo;
        break;
    }
    case ControlKind::ListReport: {
        auto* list = new QTreeWidget(this);
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setUniformRowHeights(true);
        widget = list;
        break;
    }
    case ControlKind::Tab: widget = new TabControl(this); break;
    case ControlKind::CustomArea: widget = new PaintArea(this, spec.id); break;
    case ControlKind::GroupBox: widget = new QGroupBox(text, this); break;
    }
    QRect rect = units == Units::DialogUnits ? DialogUnitsToPixels(spec.rect) : spec.rect;
    if (spec.flags & kScaleY)
        rect = ScaleVertically(rect);
    widget->setGeometry(rect);
    widget->setProperty(kControlIdProperty, spec.id);
    widget->setEnabled((spec.flags & kDisabled) == 0);
    widget->setVisible((spec.flags & kHidden) == 0);
    m_controls.push_back(Control{spec.id, spec.kind, widget});
    Connect(m_controls.back());
    return widget;
}

void Dialog::Connect(const Control& control)
{
    const int id = control.id;
    QWidget* w = control.widget;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id, Notify::Clicked); });
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        connect(
            combo, QOverload<int>::of(&QComboBox::activated), this, [this, id] { OnCommand(id, Notify::SelChange); });
        if (combo->lineEdit()) {
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, id] { OnCommand(id, Notify::EditChange); });
            combo->lineEdit()->installEventFilter(this);
            combo->lineEdit()->setProperty(kControlIdProperty, id);
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        connect(edit, &QLineEdit::textEdited, this, [this, id] { OnCommand(id, Notify::EditChange); });
        edit->installEventFilter(this);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
        connect(text, &QPlainTextEdit::textChanged, this, [this, id] { OnCommand(id, Notify::EditChange); });
        text->installEventFilter(this);
    } else if (auto* list = qobject_cast<QTreeWidget*>(w)) {
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this, id] { OnCommand(id, Notify::SelChange); });
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this, id] { OnCommand(id, Notify::DoubleClick); });
    } else if (auto* tabs = qobject_cast<TabControl*>(w)) {
        connect(tabs->Bar(), &QTabBar::currentChanged, this, [this, id] { OnCommand(id, Notify::SelChange); });
    }
}

bool Dialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const QVariant id = watched->property(kControlIdProperty);
        if (id.isValid())
            OnCommand(id.toInt(), event->type() == QEvent::FocusIn ? Notify::SetFocus : Notify::KillFocus);
    }
    return QDialog::eventFilter(watched, event);
}

void Dialog::Teardown()
{
    if (!m_open || m_inTeardown)
        return;
    m_inTeardown = true;
    OnDestroy();
    for (auto& timer : m_timers) {
        timer.second->stop();
        timer.second->deleteLater();
    }
    m_timers.clear();
    for (Control& control : m_controls) {
        control.widget->hide();
        control.widget->removeEventFilter(this);
        control.widget->disconnect(this);
        control.widget->deleteLater();
    }
    m_controls.clear();
    m_open = false;
    WatchScreen();  // closed: the watch ends
    m_modal = false;
    m_inTeardown = false;
}

int Dialog::RunModal(QWidget* parent)
{
    if (m_open)
        return -1;
    Build(parent);
    m_modal = true;
    m_endedEarly = false;
    OnInitDialog();
    // OnInitDialog may end the dialog before it is shown.
    const int code = m_endedEarly ? m_earlyCode : exec();
    Teardown();
    return code;
}

bool Dialog::CreateModeless(QWidget* parent)
{
    if (m_open)
        return false;
    Build(parent);
    m_modal = false;
    OnInitDialog();
    if (m_open)
        show();
    return true;
}

bool Dialog::CreateAsChild(QWidget* parent, const QRect& rect)
{
    if (m_open || !parent)
        return false;
    setParent(parent, Qt::Widget);
    Build(nullptr);
    setGeometry(rect);
    m_modal = false;
    OnInitDialog();
    if (m_open)
        show();
    return true;
}

void Dialog::DestroyModeless()
{
    if (!m_open || m_modal)
        return;
    hide();
    Teardown();
}

void Dialog::End(int code) { done(code); }

void Dialog::done(int code)
{
    if (!m_open)
        return;
    if (m_modal && !isVisible()) {
        // Ended from OnInitDialog, before the run started.
        m_endedEarly = true;
        m_earlyCode = code;
        return;
    }
    QDialog::done(code);
    if (!m_modal)
        Teardown();
}

void Dialog::accept() { OnCommand(IDOK, Notify::Clicked); }
void Dialog::reject() { OnCommand(IDCANCEL, Notify::Clicked); }

void Dialog::OnCommand(int id, Notify code)
{
    if (code == Notify::Clicked && (id == IDOK || id == IDCANCEL))
        End(id);
}

void Dialog::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!OnEraseBkgnd(painter))
        QDialog::paintEvent(event);
    OnPaint(painter);
}

const Dialog::Control* Dialog::Find(int id) const
{
    for (const Control& control : m_controls)
        if (control.id == id)
            return &control;
    return nullptr;
}

QWidget* Dialog::Item(int id) const
{
    const Control* control = Find(id);
    return control ? control->widget : nullptr;
}

QWidget* Dialog::ItemOfKind(int id, ControlKind kind) const
{
    for (const Control& control : m_controls)
        if (control.id == id && control.kind == kind)
            return control.widget;
    return nullptr;
}

QWidget* Dialog::ItemAt(size_t index) const { return index < m_controls.size() ? m_controls[index].widget : nullptr; }

void Dialog::SetItemText(int id, std::u16string_view text)
{
    QWidget* w = Item(id);
    const QString q = ToQString(text);
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(q);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(q);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(q);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->setPlainText(q);
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable())
            combo->setEditText(q);
    } else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(q);
}

std::u16string Dialog::ItemText(int id) const
{
    QWidget* w = Item(id);
    if (auto* label = qobject_cast<QLabel*>(w))
        return FromQString(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return FromQString(button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return FromQString(edit->text());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return FromQString(plain->toPlainText());
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return FromQString(combo->currentText());
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return FromQString(group->title());
    return {};
}

void Dialog::EnableItem(int id, bool enable)
{
    if (QWidget* w = Item(id))
        w->setEnabled(enable);
}
void Dialog::ShowItem(int id, bool show)
{
    if (QWidget* w = Item(id))
        w->setVisible(show);
}
bool Dialog::IsItemEnabled(int id) const
{
    QWidget* w = Item(id);
    return w && w->isEnabled();
}
bool Dialog::IsItemVisible(int id) const
{
    QWidget* w = Item(id);
    return w && !w->isHidden();
}
void Dialog::SetChecked(int id, bool checked)
{
    auto* button = ItemAs<QAbstractButton>(id);
    if (button && button->isCheckable()) {
        QSignalBlocker block(button);
        button->setChecked(checked);
    }
}
bool Dialog::IsChecked(int id) const
{
    auto* button = ItemAs<QAbstractButton>(id);
    return button && button->isChecked();
}

void Dialog::ComboClear(int id)
{
    if (auto* combo = ItemAs<QComboBox>(id)) {
        QSignalBlocker block(combo);
        combo->clear();
    }
}
int Dialog::ComboAdd(int id, std::u16string_view text)
{
    auto* combo = ItemAs<QComboBox>(id);
    if (!combo)
        return -1;
    QSignalBlocker block(combo);
    const int keep = combo->currentIndex();
    combo->addItem(ToQString(text));
    // A drop-down list starts without a selection, as the handheld's did.
    combo->setCurrentIndex(keep);
    return combo->count() - 1;
}
int Dialog::ComboCount(int id) const
{
    auto* combo = ItemAs<QComboBox>(id);
    return combo ? combo->count() : 0;
}
void Dialog::ComboSelect(int id, int index)
{
    if (auto* combo = ItemAs<QComboBox>(id)) {
        QSignalBlocker block(combo);
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    }
}
int Dialog::ComboSelected(int id) const
{
    auto* combo = ItemAs<QComboBox>(id);
    return combo ? combo->currentIndex() : -1;
}
int Dialog::ComboSelectText(int id, std::u16string_view text)
{
    auto* combo = ItemAs<QComboBox>(id);
    if (!combo)
        return -1;
    const int index = combo->findText(ToQString(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ComboSelect(id, index);
    return index;
}
std::u16string Dialog::ComboText(int id, int index) const
{
    auto* combo = ItemAs<QComboBox>(id);
    return combo && index >= 0 && index < combo->count() ? FromQString(combo->itemText(index)) : std::u16string();
}

void Dialog::ListSetColumns(int id, const std::vector<std::pair<std::u16string, int>>& columns)
{
    auto* list = ItemAs<QTreeWidget>(id);
    if (!list)
        return;
    QStringList titles;
    for (const auto& column : columns)
        titles << ToQString(column.first);
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(titles);
    for (size_t i = 0; i < columns.size(); ++i)
        list->setColumnWidth(static_cast<int>(i), columns[i].second);
}
int Dialog::ListAddRow(int id, const std::vector<std::u16string>& cells)
{
    auto* list = ItemAs<QTreeWidget>(id);
    if (!list)
        return -1;
    QStringList texts;
    for (const auto& cell : cells)
        texts << ToQString(cell);
    QSignalBlocker block(list);
    list->addTopLevelItem(new QTreeWidgetItem(texts));
    return list->topLevelItemCount() - 1;
}
void Dialog::ListClear(int id)
{
    if (auto* list = ItemAs<QTreeWidget>(id)) {
        QSignalBlocker block(list);
        list->clear();
    }
}
int Dialog::ListRowCount(int id) const
{
    auto* list = ItemAs<QTreeWidget>(id);
    return list ? list->topLevelItemCount() : 0;
}
std::u16string Dialog::ListCell(int id, int row, int column) const
{
    auto* list = ItemAs<QTreeWidget>(id);
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    return item ? FromQString(item->text(column)) : std::u16string();
}
int Dialog::ListSelected(int id) const
{
    auto* list = ItemAs<QTreeWidget>(id);
    if (!list)
        return -1;
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
}
void Dialog::ListSelect(int id, int row)
{
    auto* list = ItemAs<QTreeWidget>(id);
    if (!list)
        return;
    QSignalBlocker block(list);
    list->clearSelection();
    if (QTreeWidgetItem* item = list->topLevelItem(row)) {
        item->setSelected(true);
        list->setCurrentItem(item);
    }
}

int Dialog::TabAdd(int id, std::u16string_view text)
{
    auto* tabs = ItemAs<TabControl>(id);
    if (!tabs)
        return -1;
    QSignalBlocker block(tabs->Bar());
    return tabs->Bar()->addTab(ToQString(text));
}
int Dialog::TabSelected(int id) const
{
    auto* tabs = ItemAs<TabControl>(id);
    return tabs ? tabs->Bar()->currentIndex() : -1;
}
void Dialog::TabSelect(int id, int index)
{
    if (auto* tabs = ItemAs<TabControl>(id)) {
        QSignalBlocker block(tabs->Bar());
        tabs->Bar()->setCurrentIndex(index);
    }
}
void Dialog::TabSetItemSize(int id, const QSize& size)
{
    if (auto* tabs = ItemAs<TabControl>(id))
        tabs->SetItemSize(size);
}
void Dialog::TabSetMinWidth(int id, int width)
{
    if (auto* tabs = ItemAs<TabControl>(id))
        tabs->SetMinTabWidth(width);
}

void Dialog::StartTimer(int id, int interval_ms)
{
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    timer->start(interval_ms);
}

bool Dialog::StopTimer(int id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    // Deleted later: a handler may stop its own timer.
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
    return true;
}

bool Dialog::IsTimerRunning(int id) const
{
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

void Dialog::Redraw()
{
    update();
    for (const Control& control : m_controls)
        if (control.kind == ControlKind::CustomArea)
            control.widget->update();
}

QRect Dialog::ItemRect(int id) const
{
    QWidget* w = Item(id);
    return w ? w->geometry() : QRect();
}

void Dialog::MoveItem(int id, const QRect& rect)
{
    if (QWidget* w = Item(id))
        w->setGeometry(rect);
}

void Dialog::CoverScreen() { setGeometry(0, 0, ScreenWidth(), ScreenHeight()); }

void Dialog::PlaceAtScreenBottom(std::initializer_list<int> ids, int margin)
{
    for (int id : ids) {
        QWidget* w = Item(id);
        if (!w)
            continue;
        const QRect r = w->geometry();
        w->setGeometry(r.x(), ScreenHeight() - r.height() - margin, r.width(), r.height());
    }
}

}  // namespace tessary::ui
