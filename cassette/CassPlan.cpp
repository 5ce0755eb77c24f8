/*
 * Keeps three lists of tracks in step with a disc, fills two tape sides from them and turns the
 * outcome into a run of numbers. Synchronise and Drop edit the caller's TPlan, Distribute flattens
 * it through AllItems and deals it out again, and Measure reads times off the result.
 * CassetteTrackList then writes sides and markers as one sequence, which TapeWaitMs and
 * IsFirstOfSide interpret. Track lengths are milliseconds, spacings whole seconds multiplied by
 * 1000 where used.
 */
#include "cassette/CassPlan.h"

#include "cd/CompactDisc.h"

namespace cassette {

// Out of range means the default, not the nearest limit: 601 gives 45, not 600.
int ValidSideMinutes(int stored) {
    return stored >= MinSideMinutes && stored <= MaxSideMinutes ? stored : DefaultSideMinutes;
}

qint64 SideCapacity(int sideMinutes) {
    return static_cast<qint64>(sideMinutes) * 60000;
}

// Halving comes before the range check, so "91" gives 45, while "1" gives 0 and is refused.
std::optional<int> SideFromTotalAnswer(const QString& answer) {
    bool ok = false;
    const int total = answer.trimmed().toInt(&ok);
    if (!ok || total <= 0) return std::nullopt;
    const int side = total / 2;
    if (side < MinSideMinutes || side > MaxSideMinutes) return std::nullopt;
    return side;
}

int ValidGap(int stored) {
    return stored >= 0 && stored <= MaxGap ? stored : DefaultGap;
}

int ValidLeader(int stored) {
    return stored >= 0 && stored <= MaxLeader ? stored : DefaultLeader;
}

// An empty answer fails the conversion, so it gives nothing rather than a valid 0.
std::optional<int> SecondsFromAnswer(const QString& answer, int most) {
    bool ok = false;
    const int seconds = answer.trimmed().toInt(&ok);
    if (!ok || seconds < 0 || seconds > most) return std::nullopt;
    return seconds;
}

QString FitName(TFit fit) {
    return fit == TFit::Best ? QStringLiteral("best") : QStringLiteral("order");
}

TFit FitFromName(const QString& name) {
    return name == QLatin1String("best") ? TFit::Best : TFit::Order;
}

QString FormatTotal(qint64 ms) {
    return FormatTrackLength(ms);
}

QStringList TDistribution::Hints() const {
    return {QStringLiteral("Side 1\n") + FormatTotal(Totals[0]),
            QStringLiteral("Side 2\n") + FormatTotal(Totals[1]),
            QStringLiteral("Unplaced\n") + FormatTotal(Totals[2])};
}

QString TDistribution::FreeText() const {
    return QStringLiteral("free: side 1 %1, side 2 %2")
        .arg(FormatTotal(Free[0]), FormatTotal(Free[1]));
}

qint64 SideTime(const TPlanList& side, const std::vector<qint64>& lengths, TTapeSpacing spacing) {
    if (side.empty()) return 0;
    // The early return above matters here, as size() - 1 is unsigned and would wrap for an empty
    // side. Three tracks with leader 5 and gap 4 start from 5000 + 2 * 4 * 1000 = 13000 ms.
    qint64 time = qint64(spacing.Leader) * 1000 + qint64(side.size() - 1) * spacing.Gap * 1000;
    for (const TPlanItem& item : side)
        time += lengths[item.Track - 1];
    return time;
}

TDistribution Measure(const TPlan& plan, const std::vector<qint64>& lengths, int sideMinutes,
                      TTapeSpacing spacing) {
    TDistribution result;
    for (int list = 0; list < 3; ++list)
        for (const TPlanItem& item : plan.Lists[list])
            result.Totals[list] += lengths[item.Track - 1];
    // Free is not clamped: a side that runs over its capacity gives a negative value.
    for (int side = 0; side < 2; ++side)
        result.Free[side] =
            SideCapacity(sideMinutes) - SideTime(plan.Lists[side], lengths, spacing);
    return result;
}

std::optional<TPlanList> AllItems(const TPlan& plan, const std::vector<qint64>& lengths) {
    TPlanList all;
    for (const TPlanList& list : plan.Lists)
        all.insert(all.end(), list.begin(), list.end());
    for (const TPlanItem& item : all)
        if (item.Track < 1 || static_cast<size_t>(item.Track) > lengths.size()) return std::nullopt;
    return all;
}

// Sides of one minute, leader 5, gap 4 and tracks of 30, 20 and 10 s: side 1 reaches 35 s, then 59
// s; the third would make 73 s, so it opens side 2 at 15 s. The first track that does not fit
// closes a side, even if a later one would.
std::optional<TDistribution> Distribute(TPlan& plan, const std::vector<qint64>& lengths,
                                        int sideMinutes, TTapeSpacing spacing) {
    // The copy is taken and checked before any list is cleared, since the loop below empties the
    // lists it came from.
    const std::optional<TPlanList> items = AllItems(plan, lengths);
    if (!items) return std::nullopt;
    const TPlanList& all = *items;
    const auto length = [&](const TPlanItem& item) { return lengths[item.Track - 1]; };

    const qint64 capacity = SideCapacity(sideMinutes);
    size_t next = 0;
    for (int side = 0; side < 3; ++side) {
        TPlanList& list = plan.Lists[side];
        list.clear();
        // The side's time on tape with the next track on it: the leader comes before the
        // first, a gap before every other.
        qint64 time = 0;
        while (next < all.size()) {
            const qint64 with = list.empty()
                                    ? qint64(spacing.Leader) * 1000 + length(all[next])
                                    : time + qint64(spacing.Gap) * 1000 + length(all[next]);
            // The last list has no limit, so it takes whatever remains and no track is lost.
            if (side < 2 && with >= capacity) break;
            time = with;
            list.push_back(all[next++]);
        }
    }
    return Measure(plan, lengths, sideMinutes, spacing);
}

namespace {

// The pointer leads into the list's own storage and holds only until that list grows or shrinks.
TPlanItem* FindTrack(TPlan& plan, int track, TPlanList** owner) {
    for (TPlanList& list : plan.Lists)
        for (TPlanItem& item : list)
            if (item.Track == track) {
                *owner = &list;
                return &item;
            }
    return nullptr;
}

} // namespace

bool Synchronise(TPlan& plan, bool discReady, const QStringList& names) {
    // A single name that is not blank ends the unnamed state for the whole disc. With the disc not
    // ready and its names blank, the loop below removes the tracks it finds.
    bool unnamed = discReady;
    for (const QString& name : names)
        if (!name.trimmed().isEmpty()) unnamed = false;
    bool changed = false;
    for (int n = 1; n <= names.size(); ++n) {
        const QString name = names[n - 1].trimmed();
        TPlanList* owner = nullptr;
        TPlanItem* item = FindTrack(plan, n, &owner);
        if (item) {
            if (unnamed) continue;
            if (name.isEmpty()) {
                // The pointer's distance from data() gives the index to erase; item dangles
                // afterwards and is not used again.
                owner->erase(owner->begin() + (item - owner->data()));
                changed = true;
            } else if (item->Text != name) {
                // Only the text changes, so a renamed track keeps its side and position.
                item->Text = name;
                changed = true;
            }
        } else if (unnamed) {
            plan.Lists[2].push_back({QStringLiteral("Track %1").arg(n), n});
            changed = true;
        } else if (!name.isEmpty()) {
            plan.Lists[2].push_back({name, n});
            changed = true;
        }
    }
    return changed;
}

bool Drop(TPlan& plan, int source, int sourceIndex, int target, int targetIndex) {
    if (source < 0 || source > 2 || target < 0 || target > 2) return false;
    TPlanList& from = plan.Lists[source];
    TPlanList& to = plan.Lists[target];
    if (sourceIndex < 0 || sourceIndex >= static_cast<int>(from.size())) return false;
    if (targetIndex >= static_cast<int>(to.size())) targetIndex = -1;
    const TPlanItem item = from[sourceIndex];
    // The index is applied after the removal: with A B C, dragging 0 onto 2 gives B C A, and 2
    // onto 0 gives C A B. A drop below the last item of the same list goes on to the code below
    // and returns true.
    if (source == target && targetIndex >= 0) {
        from.erase(from.begin() + sourceIndex);
        from.insert(from.begin() + targetIndex, item);
        return false;
    }
    from.erase(from.begin() + sourceIndex);
    if (targetIndex >= 0)
        to.insert(to.begin() + targetIndex, item);
    else
        to.push_back(item);
    return true;
}

// Sides 3, 1 and 2 with 4 unplaced give 3, 1, -1, 2, -2, 4. Both markers are written even for
// empty sides, and being negative they cannot be mistaken for 1-based track numbers.
std::vector<int> CassetteTrackList(const TPlan& plan, bool fileOutput) {
    std::vector<int> list;
    for (const TPlanItem& item : plan.Lists[0])
        list.push_back(item.Track);
    list.push_back(-1);
    for (const TPlanItem& item : plan.Lists[1])
        list.push_back(item.Track);
    list.push_back(-2);
    if (fileOutput)
        for (const TPlanItem& item : plan.Lists[2])
            list.push_back(item.Track);
    return list;
}

int TapeWaitMs(const std::vector<int>& trackList, int index, TTapeSpacing spacing) {
    const int size = static_cast<int>(trackList.size());
    if (index < 0 || index >= size || trackList[index] < 0) return 0;
    // Past the end of side two the tracks only go to files.
    for (int i = 0; i < index; ++i)
        if (trackList[i] == -2) return 0;
    return (IsFirstOfSide(trackList, index) ? spacing.Leader : spacing.Gap) * 1000;
}

// Index 0 counts even when side one is empty and the entry is its marker; TapeWaitMs has turned
// markers away before it asks.
bool IsFirstOfSide(const std::vector<int>& trackList, int index) {
    return index == 0 || (index > 0 && index < int(trackList.size()) && trackList[index - 1] == -1);
}

} // namespace cassette
