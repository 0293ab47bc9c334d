#include "realtime/UnitOwedCommands.h"

#include "platform/Clock.h"

#include <cmath>
#include <limits>

namespace realtime {

namespace {

std::uint32_t now() { return platform::Clock::current().milliseconds(); }

// Milliseconds since a clock reading, across a wrap; a reading from the future counts as just now.
std::int64_t since(std::uint32_t at) { return std::max<std::int64_t>(0, platform::elapsedMs(at, now())); }

void increment(int& n)
{
    if (n < std::numeric_limits<int>::max()) ++n;
}

// The unit reports its setting in °F; a set point goes out as whole °F ("000").
bool sameSetting(double reported, double setPointF) { return std::fabs(reported - std::round(setPointF)) < 0.5; }

} // namespace

UnitOwedCommands::UnitOwedCommands() = default;

void UnitOwedCommands::tell(int cell, Notice n)
{
    if (teller_) teller_(cell, n);
}

UnitOwedCommands::Try UnitOwedCommands::beginStop(int cell)
{
    Cell& k = at(cell);
    if (!k.stop.owed) k.stop = Stop{};   // a new stop: its own tries and messages
    k.stop.owed = true;
    k.stop.inFlight = true;
    k.stop.id = ++nextId_;
    // The stop's "000" is the cell's set point from now on; nothing else is owed to the cell.
    k.set.inForce = 0;
    k.set.byPreheat = false;
    k.set.inFlight = false;
    k.set.restore = false;
    clearSetting(k.set);
    return {Command::Stop, k.stop.id};
}

void UnitOwedCommands::setPointWentOut(int cell, double setPointF, bool byPreheat)
{
    Cell& k = at(cell);
    k.set.inForce = setPointF;
    k.set.byPreheat = byPreheat;
    k.set.restore = false;
    k.set.inFlight = false;
    k.set.id = ++nextId_;   // a resend under way is overtaken
    clearSetting(k.set);
    settleStop(cell);       // the unit has been given the cell's new work
}

void UnitOwedCommands::clearSetting(SetPoint& s)
{
    s.differs = false;
    s.mismatchTicks = 0;
    s.resends = 0;
    s.warned = false;
}

void UnitOwedCommands::settleStop(int cell)
{
    Stop& s = at(cell).stop;
    const std::uint64_t id = s.id;
    s = Stop{};
    s.id = id;   // a try still being written stays overtaken
}

void UnitOwedCommands::unitHeard(bool answered, bool cameBack, bool outage)
{
    answered_ = answered;
    for (Cell& k : cells_) {
        if (cameBack) {
            k.set.restore = true;   // a unit switched off and on works at its own default
            k.stop.atOnce = k.stop.owed;
        }
        if (outage) k.stop.resendsInStretch = 0;
    }
}

UnitOwedCommands::Try UnitOwedCommands::due(int cell, bool active)
{
    // Commands go out only to a unit that is talking: one still starting up would miss them.
    if (!answered_) return {};
    if (at(cell).stop.owed) return stopDue(cell);   // what the stop left is settled by the stop
    return setPointDue(cell, active);
}

UnitOwedCommands::Try UnitOwedCommands::stopDue(int cell)
{
    Stop& s = at(cell).stop;
    if (s.inFlight) return {};
    if (s.tries > 0 && s.lastWritten && !s.atOnce) {
        const bool fast = s.resendsInStretch < FastStopResends;
        const std::int64_t waited = since(s.writtenAt);
        if (waited < std::int64_t(ResendSpacingMs)) return {};
        // The fast resends are used up and the last of them was not confirmed either: the operator is told
        // once, and the stop goes on at the slow spacing.
        if (!fast && !s.unconfirmedTold) stopUnconfirmedNow(cell);
        if (!fast && waited < std::int64_t(SlowStopSpacingMs)) return {};
    }
    s.inFlight = true;
    s.id = ++nextId_;
    return {Command::Stop, s.id};
}

UnitOwedCommands::Try UnitOwedCommands::setPointDue(int cell, bool active)
{
    SetPoint& s = at(cell).set;
    if (!active) {
        s.restore = false;   // nothing to restore: a later START or Preheat sends its own
        clearSetting(s);
        return {};
    }
    if (s.inFlight || (!s.restore && !s.differs)) return {};
    if (s.resentBefore && since(s.resentAt) < std::int64_t(ResendSpacingMs)) return {};   // owed until then
    // Tries the unit did not take: the operator is told once, and the tries go on.
    if (s.differs && s.resends >= SetPointTriesBeforeWarning && !s.warned) {
        s.warned = true;
        tell(cell, Notice::SetPointNotTaken);
    }
    s.restore = false;   // a tick inside the writes must not send it again
    s.inFlight = true;
    s.id = ++nextId_;
    return {Command::SetPoint, s.id};
}

void UnitOwedCommands::tryEnded(int cell, const Try& t, bool written, std::uint64_t receivedBytes, bool unitAway)
{
    Cell& k = at(cell);
    if (t.command == Command::SetPoint) {
        SetPoint& s = k.set;
        if (t.id != s.id || !s.inFlight) return;
        s.inFlight = false;
        if (!written) {
            s.restore = true;   // not sent: the next tick the unit answers tries again
            return;
        }
        s.resentBefore = true;
        s.resentAt = now();
        increment(s.resends);
        return;
    }
    if (t.command != Command::Stop) return;
    Stop& s = k.stop;
    if (!s.owed || t.id != s.id || !s.inFlight) return;
    s.inFlight = false;
    s.lastWritten = written;
    if (written) {
        const bool resend = s.tries > 0;
        s.atOnce = false;
        s.writtenAt = now();
        s.confirmFrom = receivedBytes;
        s.ticks = 0;
        s.heard = false;
        increment(s.tries);
        if (resend) increment(s.resendsInStretch);
    }
    // A stop that did not go out, or went to a unit that was not answering, may not have reached it.
    if (!written || unitAway) stopInDoubtNow(cell);
}

void UnitOwedCommands::stopInDoubtNow(int cell)
{
    Stop& s = at(cell).stop;
    s.inDoubt = true;
    if (s.owedTold) return;
    if (held_) {
        s.owedHeld = true;
        return;
    }
    s.owedTold = true;
    tell(cell, Notice::StopOwed);
}

void UnitOwedCommands::stopUnconfirmedNow(int cell)
{
    Stop& s = at(cell).stop;
    s.inDoubt = true;
    s.unconfirmedTold = true;
    if (held_) s.unconfirmedHeld = true;
    else tell(cell, Notice::StopUnconfirmed);
}

void UnitOwedCommands::record(int cell, double setting, std::uint64_t endByte)
{
    Cell& k = at(cell);
    k.set.seen = true;
    k.set.reported = setting;
    Stop& s = k.stop;
    // Only a record that ended after the writes of a try that went out tells about the stop.
    if (!s.owed || s.inFlight || s.tries == 0 || endByte <= s.confirmFrom) return;
    s.heard = true;
    if (std::fabs(setting) < 0.5) settleStop(cell);
}

void UnitOwedCommands::afterRecords(int cell, bool active)
{
    Cell& k = at(cell);
    Stop& s = k.stop;
    if (s.owed && !s.inFlight && s.tries > 0 && s.lastWritten) {
        if (s.ticks < std::numeric_limits<int>::max()) ++s.ticks;
        if (!s.heard && s.ticks >= StopConfirmTicks) stopInDoubtNow(cell);
    }

    SetPoint& p = k.set;
    const bool seen = p.seen;
    p.seen = false;
    if (!active) {
        clearSetting(p);
        return;
    }
    if (!seen) return;
    if (sameSetting(p.reported, p.inForce)) {
        clearSetting(p);
        return;
    }
    if (p.mismatchTicks <= SettingMismatchTicks) ++p.mismatchTicks;
    // Owed for as long as it differs; due() sends it at the spacing.
    p.differs = p.mismatchTicks > SettingMismatchTicks;
}

void UnitOwedCommands::holdStopNotices(bool held, bool covered)
{
    held_ = held;
    if (held) return;
    for (int c = 1; c <= 2; ++c) {
        Stop& s = at(c).stop;
        const bool owedWaiting = s.owedHeld, unconfirmedWaiting = s.unconfirmedHeld;
        s.owedHeld = s.unconfirmedHeld = false;
        if (!s.owed) continue;
        if (covered) {
            s.owedTold = true;   // the question said the unit has not confirmed the stop
        } else {
            if (owedWaiting) stopInDoubtNow(c);
            if (unconfirmedWaiting) tell(c, Notice::StopUnconfirmed);
        }
    }
}

} // namespace realtime
