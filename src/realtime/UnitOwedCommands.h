#pragma once
// What one unit is owed, per cell: the set point in force and a stop the unit has not been seen to take. This
// class alone decides when either goes out again, from the time (the platform clock, wrap-safe), the records
// received (with the byte of the unit's input each ended at) and whether a try's writes went out; it counts
// the tries and says what the operator must be told. It writes nothing itself: the screens tell it that a stop
// or a set point begins, the poll feeds it what the unit sends and asks it what is due, and the one who
// writes a try reports how its writes ended.
//
// A stop is owed from its first writes until a record of the cell that ends after the writes of a try that
// went out reports the setting 0 (a record read before or during those writes never counts). While owed, and
// while the unit answers, it goes out again ResendSpacingMs after the last try that was written, for the first
// FastStopResends resends, then every SlowStopSpacingMs with no end; at once when the unit answers after a
// silence or its port came back (after an outage the operator saw, the fast resends start over); and at the
// next tick the unit answers when a try could not be written (such a try does not count). The operator is told
// once that the stop will be sent when the unit answers (the unit was away at the stop, a try's writes failed,
// or no record of the cell followed a try within StopConfirmTicks ticks), and once when the fast resends are
// used up without a confirmation. From either moment until the confirmation the stop is "in doubt", which the
// cell's screen shows.
//
// A set point written for a cell (SET, Preheat, START, a step change) is the set point in force and settles a
// stop owed for that cell. While the cell runs or preheats it goes out again when the unit answers after a
// silence or its port came back, and at ResendSpacingMs for as long as the unit reports another setting on
// more than SettingMismatchTicks ticks in a row; the operator is told once after SetPointTriesBeforeWarning
// resends it did not take.
#include <array>
#include <cstdint>
#include <functional>

namespace realtime {

class UnitOwedCommands {
public:
    // However many reasons arise, a cell's set point or its owed stop does not go out again sooner than this
    // after the last try that was written.
    static constexpr std::uint32_t ResendSpacingMs = 2000;
    // Resends of an owed stop at ResendSpacingMs; after them the operator is told, and the stop goes on being
    // sent at SlowStopSpacingMs for as long as it is owed.
    static constexpr int FastStopResends = 5;
    static constexpr std::uint32_t SlowStopSpacingMs = 10000;
    // A try no record of its cell has followed for this many ticks: the unit may not have heard it.
    static constexpr int StopConfirmTicks = 2;
    // A reported setting may lag a new set point by a tick or two; after that it counts as not taken.
    static constexpr int SettingMismatchTicks = 2;
    // After this many resends of a set point the unit did not take, the operator is told (once).
    static constexpr int SetPointTriesBeforeWarning = 3;

    enum class Command { None, Stop, SetPoint };
    // What the operator is to be told about a cell.
    enum class Notice {
        StopOwed,           // the unit may not have the stop: it will be sent as soon as the unit answers
        StopUnconfirmed,    // the fast resends are used up; it goes on at the slow spacing
        SetPointNotTaken,   // the unit reports another setting than the set point in force
    };
    using Teller = std::function<void(int cell, Notice notice)>;

    // One try of a command for a cell; its writer reports it back through tryEnded.
    struct Try {
        Command command = Command::None;
        std::uint64_t id = 0;
        explicit operator bool() const { return command != Command::None; }
    };

    UnitOwedCommands();

    // Who tells the operator. Notices are raised from inside the calls below; the teller must not open a box
    // there (the poll defers its messages to after the tick).
    void setTeller(Teller teller) { teller_ = std::move(teller); }

    // ---- What the screens ask ----
    // The screen's stop of the cell begins; its writes ("000", StopCell) follow, reported with tryEnded. The
    // set point in force becomes 0. A stop already owed keeps its tries and its messages.
    Try beginStop(int cell);
    // A set point was written for the cell: it is in force (byPreheat: sent as Preheat, else SetTemperature)
    // and settles an owed stop.
    void setPointWentOut(int cell, double setPointF, bool byPreheat);

    bool stopOwed(int cell) const { return at(cell).stop.owed; }
    // A try of the owed stop is being written (a tick or a click inside its pauses).
    bool stopUnderWay(int cell) const { return at(cell).stop.owed && at(cell).stop.inFlight; }
    // Owed and past the moment the operator is told about it: the screen shows it on the cell.
    bool stopInDoubt(int cell) const { return at(cell).stop.owed && at(cell).stop.inDoubt; }
    // Tries of the owed stop whose writes went out (the stop's own included).
    int stopTries(int cell) const { return at(cell).stop.tries; }
    double setPointInForce(int cell) const { return at(cell).set.inForce; }
    bool setPointByPreheat(int cell) const { return at(cell).set.byPreheat; }
    // Resends of the set point in force that were written.
    int setPointResends(int cell) const { return at(cell).set.resends; }

    // ---- What the poll feeds and asks ----
    // The start of a tick, after reading the unit: answered, a record end came; cameBack, the unit answers
    // after a tick or more without, or its port opened again; outage, that silence was one the operator saw
    // (its alarm), or the port came back.
    void unitHeard(bool answered, bool cameBack, bool outage);
    // What goes out for the cell now (only on a tick the unit answers); active: the cell runs or preheats.
    // The try is under way from here until tryEnded: a tick inside its writes gets nothing more for the cell.
    Try due(int cell, bool active);
    // A try's writes ended: written, every command of it was written; receivedBytes, the unit's input read
    // so far (only a record ending after it can confirm a stop); unitAway, the unit was not answering when
    // the stop was given. A try overtaken by a newer command of the cell is ignored.
    void tryEnded(int cell, const Try& t, bool written, std::uint64_t receivedBytes, bool unitAway = false);
    // A record of the cell that ended at byte endByte of the unit's input reported this setting (°F).
    void record(int cell, double setting, std::uint64_t endByte);
    // After the records of a tick (every tick, answered or not); active: the cell runs or preheats.
    void afterRecords(int cell, bool active);
    // The setting last reported for the cell.
    double reportedSetting(int cell) const { return at(cell).set.reported; }

    // While held (a closing window asks its own question), the notices about a stop wait; released, a
    // waiting one is told unless covered (the question told the operator that the stop is not confirmed).
    void holdStopNotices(bool held, bool covered = false);

private:
    struct Stop {
        bool owed = false;
        bool inFlight = false;          // a try is being written
        std::uint64_t id = 0;           // of the try under way or last ended
        bool lastWritten = false;       // the last try went out (else the next answered tick tries again)
        bool atOnce = false;            // the unit came back: the next answered tick tries
        std::uint32_t writtenAt = 0;    // clock when the last written try's writes ended
        std::uint64_t confirmFrom = 0;  // only a record ending after this byte confirms
        int tries = 0;                  // written tries (one went out: more than 0)
        int resendsInStretch = 0;       // written resends since the stop, or since the unit came back
        int ticks = 0;                  // ticks since the last written try
        bool heard = false;             // a record of the cell ended after it
        bool inDoubt = false;
        bool owedTold = false, owedHeld = false, unconfirmedTold = false, unconfirmedHeld = false;
    };
    struct SetPoint {
        double inForce = 0;
        bool byPreheat = false;
        bool restore = false;           // the unit came back: send it again
        bool differs = false;           // the unit reports another setting
        int mismatchTicks = 0;
        bool inFlight = false;
        std::uint64_t id = 0;
        bool resentBefore = false;      // a resend was written ...
        std::uint32_t resentAt = 0;     // ... its writes ending then
        int resends = 0;
        bool warned = false;
        bool seen = false;              // a record of the cell this tick
        double reported = 0;
    };
    struct Cell {
        Stop stop;
        SetPoint set;
    };

    Cell& at(int cell) { return cells_[cell == 2 ? 1 : 0]; }
    const Cell& at(int cell) const { return cells_[cell == 2 ? 1 : 0]; }
    void tell(int cell, Notice n);
    void stopInDoubtNow(int cell);   // tells that the stop will be sent later (once) and marks it in doubt
    void stopUnconfirmedNow(int cell);   // tells that the fast resends are used up and marks it in doubt
    Try stopDue(int cell);
    Try setPointDue(int cell, bool active);
    void settleStop(int cell);
    void clearSetting(SetPoint& s);

    std::array<Cell, 2> cells_{};
    bool answered_ = false;
    bool held_ = false;
    std::uint64_t nextId_ = 0;
    Teller teller_;
};

} // namespace realtime
