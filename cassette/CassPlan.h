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

// A stored side length outside 1 .. 600 minutes gives the default.
int ValidSideMinutes(int stored);

// What a side holds, in milliseconds; 64 bits, since minutes × 60 000 outgrow 32 bits.
qint64 SideCapacity(int sideMinutes);

// The answer to the length prompt as minutes per side: a whole positive total, halved
// (an odd total rounds down), giving a side of 1 .. 600 minutes; nothing otherwise.
std::optional<int> SideFromTotalAnswer(const QString& answer);

// A total as the hints show it: "n:ss", from an hour on "h:mm:ss".
QString FormatTotal(qint64 ms);

// The totals of the three lists after a distribution, and their hints.
struct TDistribution {
    std::array<qint64, 3> Totals{};
    QStringList Hints() const;
};

// Fills side 1 and then side 2 in list order while each track keeps the side's total
// strictly below its capacity; the rest stay unplaced. lengths[n - 1] is track n's length.
// A listed track that lengths do not cover (the disc is gone) leaves the plan untouched and
// gives nothing.
std::optional<TDistribution> Distribute(TPlan& plan, const std::vector<qint64>& lengths,
                                        int sideMinutes);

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

} // namespace cassette
