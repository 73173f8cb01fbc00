/*
 * Builds a tessary::ui::DialogTemplate from a dialog description exported by the resource library.
 * Load finds the library's table function by its export name and asks it for one template id; the
 * constructor copies every item into m_controls and keeps each text as a UTF-8 copy in m_texts.
 * m_template points into m_controls and those copies, so it is usable only while this object
 * lives.
 */
#include "service/dialogs/ResourceDialogTemplate.h"

#include "platform/dialog_resource.h"
#include "platform/library.h"
#include "platform/text.h"

namespace {

using tessary::ui::ControlKind;

ControlKind KindOf(UINT kind)
{
    switch (kind) {
    case DIALOG_PUSHBUTTON:
    case DIALOG_DEFPUSHBUTTON: return ControlKind::PushButton;
    case DIALOG_EDIT: return ControlKind::Edit;
    case DIALOG_PASSWORD: return ControlKind::PasswordEdit;
    case DIALOG_DROPDOWNLIST: return ControlKind::ComboList;
    case DIALOG_COMBOEDIT: return ControlKind::ComboEdit;
    case DIALOG_CHECKBOX: return ControlKind::CheckBox;
    case DIALOG_GROUPBOX: return ControlKind::GroupBox;
    // Any kind not listed above becomes static text.
    default: return ControlKind::StaticText;
    }
}

uint32_t FlagsOf(const DialogItemResource& item)
{
    uint32_t flags = tessary::ui::kFlagNone;
    // A default push button keeps the PushButton kind and gains this flag.
    if (item.kind == DIALOG_DEFPUSHBUTTON)
        flags |= tessary::ui::kDefaultButton;
    if (item.flags & DIALOG_ITEM_DISABLED)
        flags |= tessary::ui::kDisabled;
    if (item.flags & DIALOG_ITEM_READONLY)
        flags |= tessary::ui::kReadOnly;
    return flags;
}

}  // namespace

std::unique_ptr<ResourceDialogTemplate> ResourceDialogTemplate::Load(HINSTANCE resources, UINT id)
{
    if (!resources)
        return nullptr;
    // A library without the export, or a table without the id, gives nullptr, which the dialog
    // entry reports as 0.
    auto table = reinterpret_cast<DialogTableFunction>(GetProcAddress(resources, TESSARY_DIALOG_TABLE_EXPORT));
    const DialogResource* resource = table ? table(id) : nullptr;
    if (!resource)
        return nullptr;
    return std::make_unique<ResourceDialogTemplate>(*resource);
}

ResourceDialogTemplate::ResourceDialogTemplate(const DialogResource& resource)
{
    // A null item list counts as no items whatever count says.
    m_controls.reserve(resource.items ? resource.count : 0);
    for (UINT i = 0; resource.items && i < resource.count; ++i) {
        const DialogItemResource& item = resource.items[i];
        m_controls.push_back(
            {item.id, KindOf(item.kind), QRect(item.x, item.y, item.cx, item.cy), Keep(item.text), 0, FlagsOf(item)});
    }
    // Position and size stay in dialog units; converting them is left to the template's user.
    m_template = {static_cast<int>(resource.id),
                  Keep(resource.caption),
                  tessary::ui::Units::DialogUnits,
                  QSize(resource.cx, resource.cy),
                  m_controls.data(),
                  m_controls.size()};
}

// A null text becomes an empty string; the returned pointer refers to the stored copy, not to the
// resource.
const char* ResourceDialogTemplate::Keep(const char16_t* text)
{
    m_texts.push_back(text ? tessary::Utf16ToUtf8(text) : std::string());
    return m_texts.back().c_str();
}
