#include "app/SoundOutput.h"

#include "app/Settings.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"

namespace {

using namespace Qt::Literals::StringLiterals;

const QString DefaultRow = u"The default output"_s;

} // namespace

platform::SoundChoice ReadSoundChoice() {
    return {ReadText(SettingsSection, u"Sound Output"_s, {}),
            ReadText(SettingsSection, u"Sound Output API"_s, {})};
}

void WriteSoundChoice(const platform::SoundChoice& choice) {
    WriteText(SettingsSection, u"Sound Output"_s, choice.Name);
    WriteText(SettingsSection, u"Sound Output API"_s, choice.HostApi);
}

std::vector<QStringList> SoundOutputRows(const std::vector<platform::SoundDevice>& devices,
                                         const platform::SoundChoice& choice) {
    std::vector<QStringList> rows;
    const int fallback = platform::DefaultDevice(devices);
    rows.push_back({DefaultRow, fallback >= 0 ? devices[size_t(fallback)].HostApi : QString(),
                    choice.IsDefault() ? u"chosen"_s : QString()});
    const int chosen = platform::FindDevice(devices, choice);
    for (size_t i = 0; i < devices.size(); ++i) {
        QStringList marks;
        if (devices[i].Default) marks << u"default"_s;
        if (int(i) == chosen) marks << u"chosen"_s;
        rows.push_back({devices[i].Name, devices[i].HostApi, marks.join(u", "_s)});
    }
    // A chosen device that is gone is shown, so that the user sees what the plays miss.
    if (!choice.IsDefault() && chosen < 0)
        rows.push_back({choice.Name, choice.HostApi, u"chosen, not there"_s});
    return rows;
}

bool ChooseSoundOutput() {
    platform::SoundDevices& sound = platform::Platform::Get().Sound();
    const std::vector<platform::SoundDevice> devices = sound.List();
    const platform::SoundChoice now = sound.Choice();
    const std::vector<QStringList> rows = SoundOutputRows(devices, now);
    const int row = platform::Platform::Get().Dialog().Choose(
        u"Sound Output"_s,
        u"Choose where Corvelle plays the disc and the tape: a tape deck on a USB interface "
        u"or a second card, say."_s,
        {u"Output"_s, u"Host API"_s, QString()}, rows);
    if (row < 0) return false;
    if (row == 0)
        sound.Choose({});
    else if (size_t(row) <= devices.size())
        sound.Choose(platform::ChoiceOf(devices[size_t(row - 1)]));
    return true;
}
