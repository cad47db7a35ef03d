#include "support/power_cut_vfs.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace kovrin::test {
namespace {

// A write or a truncation not synced yet.
struct TPending {
    bool Truncate = false;
    sqlite3_int64 Offset = 0; // of a write; the new size of a truncation
    std::string Data;
};

struct TCutFile {
    sqlite3_file Base;
    std::vector<TPending>* Pending;
    std::mutex* Lock;
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_vfs* RealVfs = nullptr;
std::atomic<long> Syncs{0};
long CutAt = 0;

TCutFile* Cut(sqlite3_file* file) {
    return reinterpret_cast<TCutFile*>(file);
}

sqlite3_int64 RealSize(TCutFile* f) {
    sqlite3_int64 size = 0;
    f->Real()->pMethods->xFileSize(f->Real(), &size);
    return size;
}

// The size the file has with what waits applied.
sqlite3_int64 LogicalSize(TCutFile* f) {
    sqlite3_int64 size = RealSize(f);
    for (const TPending& p : *f->Pending)
        size = p.Truncate ? p.Offset
                          : std::max(size, p.Offset + static_cast<sqlite3_int64>(p.Data.size()));
    return size;
}

int Apply(TCutFile* f) {
    for (const TPending& p : *f->Pending) {
        const int rc = p.Truncate
                           ? f->Real()->pMethods->xTruncate(f->Real(), p.Offset)
                           : f->Real()->pMethods->xWrite(f->Real(), p.Data.data(),
                                                         static_cast<int>(p.Data.size()), p.Offset);
        if (rc != SQLITE_OK)
            return rc;
    }
    f->Pending->clear();
    return SQLITE_OK;
}

int Close(sqlite3_file* file) {
    TCutFile* f = Cut(file);
    // A file closed by a program that goes on reaches the disk in time, as
    // the page cache would write it.
    Apply(f);
    const int rc = f->Real()->pMethods->xClose(f->Real());
    delete f->Pending;
    delete f->Lock;
    return rc;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    TCutFile* f = Cut(file);
    std::lock_guard lock(*f->Lock);
    char* out = static_cast<char*>(buffer);
    const int rc = f->Real()->pMethods->xRead(f->Real(), buffer, amount, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    if (rc == SQLITE_IOERR_SHORT_READ) {
        const sqlite3_int64 real = RealSize(f);
        if (real < offset + amount)
            std::memset(
                out + std::max<sqlite3_int64>(0, real - offset), 0,
                static_cast<std::size_t>(offset + amount - std::max<sqlite3_int64>(offset, real)));
    }
    for (const TPending& p : *f->Pending) {
        if (p.Truncate) {
            if (p.Offset < offset + amount)
                std::memset(out + std::max<sqlite3_int64>(0, p.Offset - offset), 0,
                            static_cast<std::size_t>(offset + amount -
                                                     std::max<sqlite3_int64>(offset, p.Offset)));
            continue;
        }
        const sqlite3_int64 from = std::max(offset, p.Offset);
        const sqlite3_int64 to =
            std::min(offset + amount, p.Offset + static_cast<sqlite3_int64>(p.Data.size()));
        if (from < to)
            std::memcpy(out + (from - offset), p.Data.data() + (from - p.Offset),
                        static_cast<std::size_t>(to - from));
    }
    return offset + amount > LogicalSize(f) ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    TCutFile* f = Cut(file);
    std::lock_guard lock(*f->Lock);
    f->Pending->push_back({false, offset, std::string(static_cast<const char*>(data), amount)});
    return SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    TCutFile* f = Cut(file);
    std::lock_guard lock(*f->Lock);
    f->Pending->push_back({true, size, {}});
    return SQLITE_OK;
}

int Sync(sqlite3_file* file, int flags) {
    TCutFile* f = Cut(file);
    if (++Syncs == CutAt)
        ::kill(::getpid(), SIGKILL); // the power goes before this sync reaches the disk
    std::lock_guard lock(*f->Lock);
    if (const int rc = Apply(f); rc != SQLITE_OK)
        return rc;
    return f->Real()->pMethods->xSync(f->Real(), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    TCutFile* f = Cut(file);
    std::lock_guard lock(*f->Lock);
    *size = LogicalSize(f);
    return SQLITE_OK;
}

int Lock(sqlite3_file* file, int level) {
    return Cut(file)->Real()->pMethods->xLock(Cut(file)->Real(), level);
}
int Unlock(sqlite3_file* file, int level) {
    return Cut(file)->Real()->pMethods->xUnlock(Cut(file)->Real(), level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
    return Cut(file)->Real()->pMethods->xCheckReservedLock(Cut(file)->Real(), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
    return Cut(file)->Real()->pMethods->xFileControl(Cut(file)->Real(), op, arg);
}
int SectorSize(sqlite3_file* file) {
    return Cut(file)->Real()->pMethods->xSectorSize(Cut(file)->Real());
}
int DeviceCharacteristics(sqlite3_file* file) {
    return Cut(file)->Real()->pMethods->xDeviceCharacteristics(Cut(file)->Real());
}
// The WAL index lives in shared memory, never synced: after a crash SQLite
// rebuilds it from the WAL, as after a power cut.
int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
    return Cut(file)->Real()->pMethods->xShmMap(Cut(file)->Real(), page, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Cut(file)->Real()->pMethods->xShmLock(Cut(file)->Real(), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
    Cut(file)->Real()->pMethods->xShmBarrier(Cut(file)->Real());
}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    return Cut(file)->Real()->pMethods->xShmUnmap(Cut(file)->Real(), deleteFlag);
}
// No memory-mapped reads: they would bypass the writes that wait.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

const sqlite3_io_methods Methods = {3,
                                    Close,
                                    Read,
                                    Write,
                                    Truncate,
                                    Sync,
                                    FileSize,
                                    Lock,
                                    Unlock,
                                    CheckReservedLock,
                                    FileControl,
                                    SectorSize,
                                    DeviceCharacteristics,
                                    ShmMap,
                                    ShmLock,
                                    ShmBarrier,
                                    ShmUnmap,
                                    Fetch,
                                    Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    TCutFile* f = Cut(file);
    f->Base.pMethods = nullptr;
    const int rc = RealVfs->xOpen(RealVfs, name, f->Real(), flags, outFlags);
    if (rc != SQLITE_OK || f->Real()->pMethods == nullptr)
        return rc;
    f->Pending = new std::vector<TPending>;
    f->Lock = new std::mutex;
    f->Base.pMethods = &Methods;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    return RealVfs->xDelete(RealVfs, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return RealVfs->xAccess(RealVfs, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return RealVfs->xFullPathname(RealVfs, name, size, out);
}
int Randomness(sqlite3_vfs*, int size, char* out) {
    return RealVfs->xRandomness(RealVfs, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds) {
    return RealVfs->xSleep(RealVfs, microseconds);
}
int CurrentTime(sqlite3_vfs*, double* out) {
    return RealVfs->xCurrentTime(RealVfs, out);
}
int GetLastError(sqlite3_vfs*, int size, char* out) {
    return RealVfs->xGetLastError(RealVfs, size, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return RealVfs->xCurrentTimeInt64(RealVfs, out);
}

sqlite3_vfs Vfs = {};

} // namespace

void InstallPowerCutVfs(long cutAtSync) {
    CutAt = cutAtSync;
    RealVfs = sqlite3_vfs_find(nullptr);
    Vfs.iVersion = 2;
    Vfs.szOsFile = static_cast<int>(sizeof(TCutFile)) + RealVfs->szOsFile;
    Vfs.mxPathname = RealVfs->mxPathname;
    Vfs.zName = "power-cut";
    Vfs.xOpen = Open;
    Vfs.xDelete = Delete;
    Vfs.xAccess = Access;
    Vfs.xFullPathname = FullPathname;
    Vfs.xRandomness = Randomness;
    Vfs.xSleep = Sleep;
    Vfs.xCurrentTime = CurrentTime;
    Vfs.xGetLastError = GetLastError;
    Vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    sqlite3_vfs_register(&Vfs, 1);
}

long PowerCutSyncs() {
    return Syncs;
}

} // namespace kovrin::test
