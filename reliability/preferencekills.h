#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The preferences file under kill -9: a writer that makes numbered writes through the host's store
// the way a page does, and a driver that kills it with SIGKILL at seeded moments and restarts it.
namespace zorv::reliability::preferencekills {

// The preference key holding the number of the last write.
inline constexpr const char *counterKey = "reliability.write";

// Writer side: opens the preferences of `dataDirectory` as a page of the host does, prints
// "start N" (N the number found, 0 for none), then for each number after N up to `lastWrite`
// sets it and prints "committed N" once the set has returned; "done" at the end. Every warning
// goes to standard error. Exits 3 when a write could not be saved, 4 when a value did not read
// back.
int runWriter(const QString &dataDirectory, int lastWrite);

struct Options {
    std::uint64_t seed = 1;
    int writes = 10000;
    int kills = 1000;
    int timeLimitSeconds = 600;
    bool corruptTable = true;
    bool verbose = false;
    QString writerProgram; // this program, started with --writer
};

struct Figures {
    int writes = 0;           // the number the file holds at the end
    int kills = 0;
    int sessions = 0;         // writers started
    int filesChecked = 0;     // the preferences file read and checked after a writer ended
    int inFlightLanded = 0;   // kills after which the file held the write not yet reported
    int leftBehind = 0;       // kills that left a temporary file beside the preferences
    int planted = 0;          // temporary files put there before a start, as a kill leaves them
    int corruptCases = 0;
    int corruptKept = 0;      // corrupt files left byte-identical, with in-memory values and one line
    QStringList faults;
};

// Runs the kill campaign and then the corrupt-file table in a temporary data folder.
Figures run(const Options &options);

} // namespace zorv::reliability::preferencekills
