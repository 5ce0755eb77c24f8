#include "app/Settings.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <memory>

#include "platform/Platform.h"
#include "widgets/Form.h"

const QString SettingsKeyPath = QStringLiteral("SOFTWARE\\Velmora");
const QString SettingsSection = QStringLiteral("Corvelle");

namespace {

std::unique_ptr<platform::SettingsKey> Store;
bool ErrorReported = false;

void ReportOnce(const QString& text) {
    if (ErrorReported) return;
    ErrorReported = true;
    platform::Platform::Get().Dialog().ErrorBox(text);
}

std::optional<int> ParseNumber(const QString& text) {
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    if (text.size() > 2 &&
        (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X")))) {
        const QString digits = text.mid(2);
        if (!hexDigits.match(digits).hasMatch()) return std::nullopt;
        return static_cast<int>(digits.toUInt(nullptr, 16));
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString Place(int left, int top, int width, int height) {
    return QString::asprintf("%04d%04d%04d%04d", left, top, width, height);
}

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(0, 0);
}

// One field of a stored position, or `current` when it is missing or not a number.
int Field(const QString& place, int index, int current) {
    return ParseNumber(place.mid(index * 4, 4)).value_or(current);
}

// How much of a caption bar must lie on one screen for the user to take hold of it: 48
// pixels of its width (the program's name alone takes 40) and half of its height.
constexpr int GripWidth = 48;

bool WithinReach(const QRect& caption) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect on = caption & screen->availableGeometry();
        if (on.width() >= GripWidth && on.height() >= (caption.height() + 1) / 2) return true;
    }
    return false;
}

// The screen nearest to a caption bar that is on none: where the windows of a monitor
// that is gone go.
const QScreen* NearestScreen(const QRect& caption) {
    const QPoint centre = caption.center();
    const QScreen* nearest = nullptr;
    qint64 best = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        const qint64 dx = centre.x() - std::clamp(centre.x(), area.left(), area.right());
        const qint64 dy = centre.y() - std::clamp(centre.y(), area.top(), area.bottom());
        if (!nearest || dx * dx + dy * dy < best) {
            nearest = screen;
            best = dx * dx + dy * dy;
        }
    }
    return nearest;
}

// A window whose caption bar would be on no screen is moved, its size kept, to the nearest
// screen: wholly onto it where it fits, its top left corner on it where it does not.
void KeepWithinReach(widgets::TForm& window) {
    const QRect caption = window.CaptionRect().translated(window.pos());
    if (caption.isEmpty() || WithinReach(caption)) return;
    const QScreen* screen = NearestScreen(caption);
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const auto clamp = [](int at, int size, int start, int room) {
        return size >= room ? start : std::clamp(at, start, start + room - size);
    };
    window.move(clamp(window.Left(), window.Width(), area.x(), area.width()),
                clamp(window.Top(), window.Height(), area.y(), area.height()));
}

} // namespace

void OpenSettings(const QString& keyPath) {
    CloseSettings();
    Store = platform::Platform::Get().Hive().Open(keyPath);
}

void CloseSettings() {
    if (!Store) return;
    QString error;
    if (Store->ReadError(&error))
        ReportOnce(QStringLiteral("The settings could not be read (%1). Corvelle goes on with "
                                  "its defaults and leaves the stored settings as they are.")
                       .arg(error));
    error.clear();
    if (!Store->Close(&error))
        ReportOnce(QStringLiteral("The settings could not be saved (%1).").arg(error));
    Store.reset();
}

void ResetSettingsErrorReport() {
    ErrorReported = false;
}

QString ReadText(const QString& section, const QString& name, const QString& def) {
    if (!Store) return {};
    return Store->Read(section, name).value_or(def);
}

int ReadNumber(const QString& section, const QString& name, int def) {
    if (!Store) return -1;
    const std::optional<QString> text = Store->Read(section, name);
    if (!text) return def;
    return ParseNumber(*text).value_or(def);
}

bool ReadFlag(const QString& section, const QString& name, bool def) {
    if (!Store) return false;
    return ReadNumber(section, name, def ? 1 : 0) != 0;
}

void WriteText(const QString& section, const QString& name, const QString& value) {
    if (Store) Store->Write(section, name, value);
}

void WriteNumber(const QString& section, const QString& name, int value) {
    WriteText(section, name, QString::number(value));
}

void WriteFlag(const QString& section, const QString& name, bool value) {
    WriteText(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString FormatWindowPlace(widgets::TForm& window) {
    if (window.Left() < 0) window.SetLeft(0);
    if (window.Top() < 0) window.SetTop(0);
    return Place(window.Left(), window.Top(), window.Width(), window.Height());
}

QString CentredWindowPlace(const widgets::TForm& window) {
    const QSize screen = ScreenSize();
    return Place((screen.width() - window.Width()) / 2, (screen.height() - window.Height()) / 2,
                 window.Width(), window.Height());
}

void ReadWindowPlace(const QString& section, const QString& name, widgets::TForm& window) {
    if (!Store) return;
    const QString place = ReadText(section, name, CentredWindowPlace(window));
    window.move(Field(place, 0, window.Left()), Field(place, 1, window.Top()));
    if (window.BorderStyle() == widgets::bsSizeable && window.Tag() != -99)
        window.resize(Field(place, 2, window.Width()), Field(place, 3, window.Height()));
    // A place on a monitor that is gone, or a value edited by hand, must not leave the
    // window where no one can reach it.
    KeepWithinReach(window);
}

void WriteWindowPlace(const QString& section, const QString& name, widgets::TForm& window) {
    if (Store) WriteText(section, name, FormatWindowPlace(window));
}
