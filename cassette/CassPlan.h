#pragma once

// The cassette plan without its window: the three lists of tracks, how the sides are filled,
// how the lists follow the disc player's names and what a drop does.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace cassette {

struct TPlanItem {
    QString Text;
    int Track = 0; // 1-based track number

    bool operator==(const TPlanItem&) const = default;
};

using TPlanList = std::vector<TPlanItem>;

// Lists 0 and 1 are the sides, list 2 the tracks planned for neither.
struct TPlan {
    std::array<TPlanList, 3> Lists;
};

inline constexpr int DefaultSideMinutes = 45;
inline constexpr int MinSideMinutes = 1;
inline constexpr int MaxSideMinutes = 600;

// The silence a recorded tape gets, in whole seconds: a leader before the first track of a
// side, and a gap between two tracks, long enough for a deck's music search to find.
struct TTapeSpacing {
    int Gap = 0;
    int Leader = 0;
};

inline constexpr int DefaultGap = 4;
inline constexpr int MaxGap = 10;
inline constexpr int DefaultLeader = 5;
inline constexpr int MaxLeader = 15;

// Stored values outside 0 .. MaxGap or 0 .. MaxLeader give the defaults.
int ValidGap(int stored);
int ValidLeader(int stored);

// An answer to the gap or leader prompt: whole seconds from 0 to `most`; nothing otherwise.
std::optional<int> SecondsFromAnswer(const QString& answer, int most);

// How the sides are filled: in list order, or so that they hold the most.
enum class TFit { Order, Best };

// The stored names, "order" and "best"; anything else is list order.
QString FitName(TFit fit);
TFit FitFromName(const QString& name);

// A stored side length outside 1 .. 600 minutes gives the default.
int ValidSideMinutes(int stored);

// What a side holds, in milliseconds; 64 bits, since minutes × 60 000 outgrow 32 bits.
qint64 SideCapacity(int sideMinutes);

// The answer to the length prompt as minutes per side: a whole positive total, halved
// (an odd total rounds down), giving a side of 1 .. 600 minutes; nothing otherwise.
std::optional<int> SideFromTotalAnswer(const QString& answer);

// A total as the hints show it: "n:ss", from an hour on "h:mm:ss".
QString FormatTotal(qint64 ms);

// The time a side takes on the tape: the leader, its tracks and a gap between each two;
// nothing for an empty side, which is not recorded. lengths[n - 1] is track n's length.
qint64 SideTime(const TPlanList& side, const std::vector<qint64>& lengths, TTapeSpacing spacing);

// The totals of the three lists' tracks after a distribution, their hints, and the time
// left on each side once its leader, tracks and gaps are on it.
struct TDistribution {
    std::array<qint64, 3> Totals{};
    std::array<qint64, 2> Free{};
    QStringList Hints() const;
    // "free: side 1 1:05, side 2 0:12".
    QString FreeText() const;
};

// The totals and free times of a plan as it stands. Every listed track must be covered by
// lengths.
TDistribution Measure(const TPlan& plan, const std::vector<qint64>& lengths, int sideMinutes,
                      TTapeSpacing spacing);

// Every item of the three lists, side 1's first; nothing when lengths do not cover one of
// them (the disc is gone).
std::optional<TPlanList> AllItems(const TPlan& plan, const std::vector<qint64>& lengths);

// Fills side 1 and then side 2 in list order while each track keeps the side's time on tape
// (leader, tracks, gaps) strictly below its capacity; the rest stay unplaced.
// lengths[n - 1] is track n's length. A listed track that lengths do not cover (the disc is
// gone) leaves the plan untouched and gives nothing.
std::optional<TDistribution> Distribute(TPlan& plan, const std::vector<qint64>& lengths,
                                        int sideMinutes, TTapeSpacing spacing = {});

// Brings the lists in line with the disc's names (names[n - 1] is track n's): a disc whose
// names are all empty, while it is ready, is planned whole as "Track n"; otherwise only
// named tracks are, under their names. New tracks join the unplaced list. Returns whether
// anything changed.
bool Synchronise(TPlan& plan, bool discReady, const QStringList& names);

// A drop of the item at sourceIndex of list source onto list target, on the item at
// targetIndex or (-1) below the last item. Returns whether the sides are to be filled anew.
// A drop with no dragged item does nothing.
bool Drop(TPlan& plan, int source, int sourceIndex, int target, int targetIndex);

// The numbers a cassette run goes through: side one, -1, side two, -2, and the unplaced
// tracks when files are made as well.
std::vector<int> CassetteTrackList(const TPlan& plan, bool fileOutput);

// How long the tape runs on before the entry at index of a cassette run's track list is
// played, in milliseconds: the leader before the first track of a side (it follows a
// prompt), the gap before any other track of a side, nothing for the tracks after side two,
// which only go to files.
int TapeWaitMs(const std::vector<int>& trackList, int index, TTapeSpacing spacing);

// The entry at index opens a side of the tape: it comes first or after side one's marker.
bool IsFirstOfSide(const std::vector<int>& trackList, int index);

} // namespace cassette
