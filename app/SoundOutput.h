#pragma once

// The sound output the user chooses (Options, "Sound output..."): the devices listed afresh,
// the chosen one going into force for every play of the program, and kept among the control
// panel's settings as "Sound Output" (the device's name without its card number) and "Sound
// Output API" (its host API); empty, the default output.

#include <QStringList>
#include <vector>

#include "platform/SoundDevices.h"

// The choice as the settings keep it; read within an open settings group.
platform::SoundChoice ReadSoundChoice();
void WriteSoundChoice(const platform::SoundChoice& choice);

// The rows the box offers: the default output first, then each device with its host API and
// whether it is the default or the chosen one.
std::vector<QStringList> SoundOutputRows(const std::vector<platform::SoundDevice>& devices,
                                         const platform::SoundChoice& choice);

// Asks for the output from the devices as the sound system lists them now; the one chosen
// goes into force. False when the box was cancelled.
bool ChooseSoundOutput();
