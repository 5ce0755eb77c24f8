#include "app/Frame.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>

#include "app/Settings.h"
#include "app/ToolForm.h"
#include "app/Trbutton.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cassette/dmJCard.h"
#include "cd/dmCD.h"
#include "compressed/dmCompress.h"
#include "files/dmFiles.h"
#include "platform/Places.h"
#include "platform/Platform.h"
#include "realaudio/dmReal.h"
#include "wave/dmWave.h"

QString ProgramFolder() {
    QString folder = QFileInfo(platform::Platform::Get().System().ProgramFile()).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString DefaultOutputFolder() {
    const QString beside =
        platform::FolderBesideProgram(platform::Platform::Get().System().ProgramFile());
    return beside.isEmpty() ? platform::UserMusicFolder() : beside;
}

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    if (folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString GetTempFolder() {
    return platform::Platform::Get().System().TempFolder();
}

bool HasOpenCommand(const QString& extension) {
    return platform::Platform::Get().System().HasOpenCommand(extension);
}

bool HasHtmlViewer() {
    return HasOpenCommand(QStringLiteral(".htm")) && HasOpenCommand(QStringLiteral(".html"));
}

namespace {

bool IsPushButton(const QWidget* w) {
    if (qobject_cast<const TTransButton*>(w)) return true;
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return button && !qobject_cast<const QCheckBox*>(w) && !qobject_cast<const QRadioButton*>(w);
}

// A panel lying on a tab sheet: its parent is a page of a tab widget.
const QTabWidget* TabControlOf(const QWidget* panel) {
    const QWidget* sheet = panel->parentWidget();
    if (!sheet) return nullptr;
    const auto* stack = qobject_cast<const QStackedWidget*>(sheet->parentWidget());
    return stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
}

} // namespace

void LayoutButtonRow(QWidget* panel, int margin) {
    std::vector<QWidget*> buttons;
    for (QObject* child : panel->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isHidden() && IsPushButton(w)) buttons.push_back(w);
    }
    // Ordered by left edge as four-digit texts, the way the row has always been sorted.
    auto key = [](const QWidget* w) { return QString::asprintf("%04d", w->x()); };
    std::stable_sort(buttons.begin(), buttons.end(),
                     [&](const QWidget* a, const QWidget* b) { return key(a) < key(b); });

    const int n = static_cast<int>(buttons.size());
    if (n == 0) return;
    const int mid = n >= 3 ? n - 2 : n - 1;
    int available = panel->contentsRect().width() - 2 * margin;
    if (panel->contentsRect().width() == 0) {
        if (const QTabWidget* tabs = TabControlOf(panel))
            available = (tabs->contentsRect().width() - 8) - 2 * margin;
    }
    int x = margin;
    for (int i = 0; i < n; ++i) {
        QWidget* b = buttons[i];
        int left = x;
        int width = available / n;
        if (i == mid) {
            width = available - (available / n) * (n - 1);
        } else if (i == n - 1) {
            left = available + margin - width;
        }
        b->setGeometry(left, b->y(), width, b->height());
        x = left + width;
    }
}

void FitFieldEdit(QLineEdit* edit, const QPushButton* button, int gap) {
    const int left = edit->parentWidget()->contentsRect().left();
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setGeometry(left, button->y(), std::max(0, button->x() - gap - left), button->height());
}

QPoint SnapPosition(const QRect& moving, const std::vector<QRect>& others) {
    auto corners = [](const QRect& r) {
        const int l = r.x(), t = r.y(), w = r.width(), h = r.height();
        return std::array<QPoint, 4>{QPoint(l, t), QPoint(l, t + h), QPoint(l + w, t),
                                     QPoint(l + w, t + h)};
    };
    QPoint best(0, 0);
    int bestDistance = 9999;
    const auto mine = corners(moving);
    for (const QRect& other : others) {
        for (const QPoint& c : mine) {
            const QPoint offset = c - moving.topLeft();
            for (const QPoint& o : corners(other)) {
                if (o.x() - 50 < c.x() && c.x() < o.x() + 50 && o.y() - 50 < c.y() &&
                    c.y() < o.y() + 50) {
                    const int distance = std::abs(o.x() - c.x()) + std::abs(o.y() - c.y());
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = o - offset;
                    }
                }
            }
        }
    }
    return best;
}

QPoint SnapWindow(const widgets::TForm* moving) {
    std::vector<QRect> others;
    auto consider = [&](const widgets::TForm* w) {
        if (w && w != moving && w->isVisible()) others.push_back(w->geometry());
    };
    consider(frmMain);
    consider(frmCass);
    consider(frmCD);
    consider(frmRA);
    consider(frmWave);
    consider(frmCompress);
    consider(frmJCard);
    consider(frmFiles);
    return SnapPosition(moving->geometry(), others);
}

QPoint FirstPlace(const QSize& size, const std::vector<QRect>& placed, const QRect& screen,
                  const QRect& grip) {
    const int w = size.width(), h = size.height();
    // A window shown at a left or top of 0 does not snap: first places keep off them.
    QRect room = screen;
    if (room.left() == 0) room.setLeft(1);
    if (room.top() == 0) room.setTop(1);
    std::vector<QPoint> candidates;
    for (const QRect& p : placed) {
        const int l = p.x(), t = p.y(), r = p.x() + p.width(), b = p.y() + p.height();
        // Along each side with a corner shared, then corner to corner across the diagonals.
        for (const QPoint& c :
             {QPoint(r, t), QPoint(l, b), QPoint(l - w, t), QPoint(l, t - h), QPoint(r, b - h),
              QPoint(r - w, b), QPoint(l - w, b - h), QPoint(r - w, t - h), QPoint(r, b),
              QPoint(l - w, b), QPoint(r, t - h), QPoint(l - w, t - h)})
            candidates.push_back(c);
    }
    const auto cover = [&](const QPoint& c, size_t from) {
        qint64 covered = 0;
        for (size_t i = from; i < placed.size(); ++i) {
            const QRect both = QRect(c, size) & placed[i];
            covered += qint64(both.width()) * both.height();
        }
        return covered;
    };
    for (const QPoint& c : candidates)
        if (room.contains(QRect(c, size)) && cover(c, 0) == 0) return c;

    // A screen too small for that: each place pushed onto it, the one that keeps clear of the
    // control panel's caption bar and hides least of the panel, then least of the others.
    const auto clamp = [](int at, int length, int start, int room) {
        return length >= room ? start : std::clamp(at, start, start + room - length);
    };
    std::optional<QPoint> best;
    std::tuple<bool, qint64, qint64> least;
    for (const QPoint& c : candidates) {
        const QPoint on(clamp(c.x(), w, room.x(), room.width()),
                        clamp(c.y(), h, room.y(), room.height()));
        const std::tuple<bool, qint64, qint64> hidden{QRect(on, size).intersects(grip),
                                                      cover(on, 0) - cover(on, 1), cover(on, 1)};
        if (!best || hidden < least) {
            best = on;
            least = hidden;
        }
    }
    return best.value_or(room.topLeft());
}

void PlaceNewWindows(const std::vector<TToolForm*>& windows) {
    if (!frmMain) return;
    const QScreen* on = QGuiApplication::screenAt(frmMain->geometry().center());
    if (!on) on = QGuiApplication::primaryScreen();
    if (!on) return;
    std::vector<TToolForm*> unplaced;
    std::vector<QRect> placed{frmMain->geometry()};
    {
        TSettingsGroup store;
        for (TToolForm* w : windows) {
            if (ReadText(SettingsSection, w->PlaceName(), QString()).isEmpty())
                unplaced.push_back(w);
            else
                placed.push_back(w->geometry());
        }
    }
    for (TToolForm* w : unplaced) {
        w->move(FirstPlace(w->size(), placed, on->availableGeometry(),
                           frmMain->CaptionRect().translated(frmMain->pos())));
        placed.push_back(w->geometry());
    }
}

bool SuspendStayOnTop(widgets::TForm* window) {
    platform::Topmost& topmost = platform::Platform::Get().TopmostWindows();
    topmost.NormalizeTopMosts();
    if (window && window->FormStyle() == widgets::fsStayOnTop) {
        topmost.SetTopmost(window, false);
        return true;
    }
    return false;
}

void RestoreStayOnTop(widgets::TForm* window, bool was) {
    platform::Topmost& topmost = platform::Platform::Get().TopmostWindows();
    if (was && window) topmost.SetTopmost(window, true);
    topmost.RestoreTopMosts();
}
