#include "app/dialogs/SettingsSave.h"

#include "app/config/CAppConfig.h"
#include "platform/ui/MessageBox.h"

void TellSettingsNotSaved(QWidget* screen) { tessary::ui::MessageBoxOkById(screen, kTextSettingsNotSaved); }

bool SettingsSaved(const CAppConfig& config, BOOL answer)
{
    auto lock = config.Lock();
    return answer != FALSE || config.Path().empty();
}

bool SaveAppConfig(CAppConfig& config)
{
    auto lock = config.Lock();
    return SettingsSaved(config, config.Save());
}

bool SaveSettingsOrTell(CAppConfig& config, QWidget* screen)
{
    const bool saved = SaveAppConfig(config);
    if (!saved)
        TellSettingsNotSaved(screen);
    return saved;
}
