// A dialog template of the component's resource library (libdrumlin.so),
// turned into the control table of the user-interface layer. The texts are
// copied, so the table stays valid however long the dialog lives.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/wintypes.h"

struct DialogResource;

class ResourceDialogTemplate {
public:
    // Template `id` of the resource library `resources`; nullptr when the
    // library is not loaded or has no such template.
    static std::unique_ptr<ResourceDialogTemplate> Load(HINSTANCE resources, UINT id);
    explicit ResourceDialogTemplate(const DialogResource& resource);

    ResourceDialogTemplate(const ResourceDialogTemplate&) = delete;
    ResourceDialogTemplate& operator=(const ResourceDialogTemplate&) = delete;

    const tessary::ui::DialogTemplate& Template() const { return m_template; }

private:
    const char* Keep(const char16_t* text);

    std::deque<std::string> m_texts;  // a deque keeps the addresses handed out
    std::vector<tessary::ui::ControlSpec> m_controls;
    tessary::ui::DialogTemplate m_template{};
};
