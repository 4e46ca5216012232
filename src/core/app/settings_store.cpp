/*
 * Keeps the program's settings in one file, parsed and written through SettingsFile. Reads go
 * through Load, which keeps the last parse together with the file's device, inode, size and change
 * time, so an unchanged file is never reparsed. Every write goes through Update. Update takes the
 * process-wide mutex, then an flock on "<path>.lock" shared with other processes. It then rereads
 * the file, applies the change and replaces the whole file. A file that will not parse is moved
 * aside and rebuilt from an empty one. Readers take only the process mutex, never the file lock.
 */
#include "app/settings_store.h"

#include "app/log.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "platform/utf16.h"
#include "platform/write_all.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zym {
namespace {

// settingsLock: serialises every settings access of the process.
std::mutex& SettingsLock()
{
    // Load changes the cache from const methods, so every read and write in the process, across
    // all SettingsStore instances, takes this one lock first.
    static std::mutex lock;
    return lock;
}

// Owns a descriptor and closes it when it goes out of scope. For the lock file, that close is what
// releases the flock.
class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close (the last chance for a write error) succeeded.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

enum class ReadResult
{
    Ok,
    Missing,
    Failed,
    Unchanged // the file is the one `known` describes: nothing was read
};

// A settings file larger than this is not one the program wrote; it is read, and logged.
constexpr off_t kUsualSettingsSize = off_t{1024} * 1024;

// Reads the file unless it is still the one `known` describes (same file, size and change
// time); `now` receives what the file is now.
ReadResult ReadWhole(const std::string& path, std::string& out,
                     const std::optional<SettingsFileIdentity>& known, SettingsFileIdentity& now)
{
    // Cleared first, so a Missing, Failed or Unchanged result always leaves out empty.
    out.clear();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // errno is read straight after open: ENOENT means no file yet, and any other error counts
        // as a failure.
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0) {
        return ReadResult::Failed;
    }
    // A replacement through a new file gets a new inode, and an in-place edit changes size or the
    // nanosecond change time. Either way the identity differs and the file is read again.
    now = {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (known && *known == now) {
        return ReadResult::Unchanged;
    }
    // This only logs; the file is still read in full. Its identity is then cached, so the message
    // returns only when the file changes.
    if (st.st_size > kUsualSettingsSize) {
        ProcessLog().WriteLog("[settings][" + path + "][unusual size: " + std::to_string(st.st_size) +
                                  " bytes; read once, and again only when it changes]",
                              true);
    }
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        // A read interrupted by a signal is retried, not treated as a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return ReadResult::Failed;
        }
        if (n == 0) {
            return ReadResult::Ok;
        }
        // Reading goes on until read returns 0, so the fstat size only sizes the reservation, not
        // the amount read.
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Writes the whole text to a new file beside path and renames it over path.
bool ReplaceFile(const std::string& path, const std::string& text)
{
    // The replacement gets mode 0600 and a full sync. Any nonzero result from ReplaceFileSafely
    // counts as failure.
    return ReplaceFileSafely(path, text, {FileSync::Full, 0600, {}}) == 0;
}

// Moves a damaged file to the first free "<path>.damaged-<n>" so that it is never lost.
bool KeepAside(const std::string& path, std::string& aside)
{
    // Tries "<path>.damaged-1" upwards. If -1 and -2 exist, the file becomes -3. A name whose
    // lstat fails for another reason than ENOENT is skipped as taken.
    for (int n = 1; n < 10000; ++n) {
        aside = path + ".damaged-" + std::to_string(n);
        struct stat st;
        if (::lstat(aside.c_str(), &st) != 0 && errno == ENOENT) {
            return ::rename(path.c_str(), aside.c_str()) == 0;
        }
    }
    return false;
}

// A path without a slash gives ".", and "/a/settings.reg" gives "/a".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Text entries get an empty Text value; number matters only for Dword entries.
struct Default
{
    const char* name;
    bool text;
    std::uint32_t number;
};

// The values written at the first start, in this order.
constexpr Default kDefaults[] = {
    {setting::kHttps, false, 0},         {setting::kDownloadMax, false, 5},
    {setting::kUploadMax, false, 5},     {setting::kDownloadPeerMax, false, 5},
    {setting::kUploadPeerMax, false, 5}, {setting::kLog, false, 0},
    {setting::kStartKey, true, 0},       {setting::kUIPath, true, 0},
    {setting::kUIDebug, false, 0},       {setting::kProxy, false, 0},
    {setting::kHardware, false, 0},      {setting::kSavePath, true, 0},
    {setting::kUploadPath, true, 0},     {setting::kLanguage, false, 1},
    {setting::kDisposition, false, 0},
};

} // namespace

SettingsStore::SettingsStore(std::string path)
    : path_(path.empty() ? ConfigFolder() + "/settings.reg" : std::move(path))
{}

// The caller must hold SettingsLock. The pointer lives in cached_ and is valid only until the next
// Load. If the file has not changed since a failed parse, this returns nullptr again without
// reparsing. A missing or unreadable file clears the cache, so every reader falls back to its
// default.
const SettingsFile* SettingsStore::Load() const
{
    std::string bytes;
    SettingsFileIdentity now;
    const ReadResult read = ReadWhole(path_, bytes, cachedIdentity_, now);
    if (read == ReadResult::Unchanged) {
        return cached_ ? &*cached_ : nullptr;
    }
    cachedIdentity_.reset();
    cached_.reset();
    if (read != ReadResult::Ok) {
        return nullptr;
    }
    // The identity is cached even when the parse fails, so a damaged file is not reparsed on every
    // read.
    cached_ = SettingsFile::Parse(bytes);
    cachedIdentity_ = now;
    return cached_ ? &*cached_ : nullptr;
}

// The process mutex comes first, then the file lock, in that one order, so threads of this process
// never wait on each other's flock. The change returns whether it altered the file; returning
// false skips the write.
template <typename Change> bool SettingsStore::Update(Change&& change, bool reportUnreadable)
{
    std::lock_guard<std::mutex> guard(SettingsLock());
    // The folder is made first, so the lock file can be created on the very first start.
    MakeFolders(FolderOf(path_));
    Fd lock(::open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0) {
        return false;
    }
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // The lock is released when the descriptor closes.

    std::string bytes;
    SettingsFileIdentity now;
    const ReadResult read = ReadWhole(path_, bytes, cachedIdentity_, now);
    // errno is saved before the log call below can change it.
    const int readError = errno;
    if (read == ReadResult::Failed) {
        // Unreadable (its permissions, most often) is not damaged: the file is left alone and
        // this run goes on with the defaults.
        ProcessLog().WriteLog("[settings][" + path_ + "][cannot be read: " + std::strerror(readError) +
                                  "; defaults used, file left alone]",
                              false);
        return false;
    }
    std::optional<SettingsFile> file;
    bool damaged = false;
    if (read == ReadResult::Unchanged) {
        // The file has not changed since this store last read it, so its last parse is reused
        // without touching the disk.
        file = cached_; // the file this store read last, damaged (nullopt) or not as it was then
        damaged = !cached_;
    } else if (read == ReadResult::Ok) {
        file = SettingsFile::Parse(bytes);
        damaged = !file;
    }
    if (damaged) {
        std::string aside;
        // When the damaged file cannot be moved aside, nothing is written. A file that will not
        // parse is therefore never overwritten in place.
        if (!KeepAside(path_, aside)) {
            ProcessLog().WriteLog("[settings][" + path_ + "][damaged; cannot be kept aside]", false);
            return false;
        }
        ProcessLog().WriteLog("[settings][" + path_ + "][damaged; kept as " + aside + ", defaults written]",
                              false);
    } else if (file && file->UnreadableLines() > 0 && reportUnreadable) {
        ProcessLog().WriteLog("[settings][" + path_ + "][" + std::to_string(file->UnreadableLines()) +
                                  " unreadable line(s) kept as written and ignored]",
                              false);
    }
    // A missing or damaged file starts as an empty SettingsFile, so the change runs against
    // nothing but itself.
    if (!file) {
        file.emplace();
    }
    if (!change(*file)) {
        // The parse is cached only when it came from this read and was sound; after Unchanged the
        // cache already holds it.
        if (read == ReadResult::Ok && !damaged) {
            cachedIdentity_ = now; // unchanged: the next read uses this parse
            cached_ = std::move(file);
        }
        return true;
    }
    // The next read takes the new file from disk (another process may have its own lock-free
    // idea of the file meanwhile).
    cachedIdentity_.reset();
    cached_.reset();
    return ReplaceFile(path_, file->Serialize());
}

bool SettingsStore::Write(std::string_view name, const SettingValue& value)
{
    // Set always reports a change, so every Write replaces the file, even when the value is
    // already the stored one.
    return Update([&](SettingsFile& file) {
        file.Set(name, value);
        return true;
    });
}

bool SettingsStore::Exists(std::string_view name) const
{
    std::lock_guard<std::mutex> guard(SettingsLock());
    const SettingsFile* file = Load();
    return file != nullptr && file->Find(name) != nullptr;
}

std::uint32_t SettingsStore::ReadInt(std::string_view name, std::uint32_t def) const
{
    std::lock_guard<std::mutex> guard(SettingsLock());
    const SettingsFile* file = Load();
    const SettingValue* v = file != nullptr ? file->Find(name) : nullptr;
    return (v != nullptr && v->type == SettingType::Dword) ? v->dword : def;
}

std::string SettingsStore::ReadText(std::string_view name, std::string_view def) const
{
    std::lock_guard<std::mutex> guard(SettingsLock());
    const SettingsFile* file = Load();
    const SettingValue* v = file != nullptr ? file->Find(name) : nullptr;
    // Both Text and ExpandText are returned as stored, with nothing expanded. A value longer than
    // kMaxSettingText UTF-16 units is treated as absent.
    if (v == nullptr || (v->type != SettingType::Text && v->type != SettingType::ExpandText) ||
        Utf16Length(v->text) > kMaxSettingText) {
        return std::string(def);
    }
    return v->text;
}

bool SettingsStore::WriteInt(std::string_view name, std::uint32_t value)
{
    SettingValue v;
    v.type = SettingType::Dword;
    v.dword = value;
    return Write(name, v);
}

bool SettingsStore::WriteText(std::string_view name, std::string_view text)
{
    // Too long a text, or one with an embedded NUL, is refused and nothing is written.
    if (Utf16Length(text) > kMaxSettingText || text.find('\0') != std::string_view::npos) {
        return false;
    }
    SettingValue v;
    v.type = SettingType::Text;
    v.text = std::string(text);
    return Write(name, v);
}

// Adds each missing value from kDefaults, giving Language the caller's firstLanguage instead of
// its table value.
void SettingsStore::EnsureDefaults(int firstLanguage)
{
    // One read and at most one replace for all of them: the result is that of writing each
    // missing value in turn.
    Update(
        [firstLanguage](SettingsFile& file) {
            bool changed = false;
            for (const Default& d : kDefaults) {
                if (file.Find(d.name) != nullptr) {
                    continue;
                }
                SettingValue v;
                v.type = d.text ? SettingType::Text : SettingType::Dword;
                v.dword = d.name == std::string_view(setting::kLanguage)
                              ? static_cast<std::uint32_t>(firstLanguage)
                              : d.number;
                file.Set(d.name, v);
                changed = true;
            }
            // Whenever the install language is stored as a Dword, Language is set to match it on
            // every call. For example, an install value of 1042 gives 4, replacing any other
            // stored Language.
            if (const SettingValue* install = file.Find(setting::kInstallLanguage);
                install != nullptr && install->type == SettingType::Dword) {
                const auto language = static_cast<std::uint32_t>(LanguageFromInstallId(install->dword));
                const SettingValue* current = file.Find(setting::kLanguage);
                if (current == nullptr || current->type != SettingType::Dword || current->dword != language) {
                    SettingValue v;
                    v.type = SettingType::Dword;
                    v.dword = language;
                    file.Set(setting::kLanguage, v);
                    changed = true;
                }
            }
            return changed;
        },
        true);
}

// A missing or zero value gives 5; a stored 12 gives 12.
int SettingsStore::Limit(const char* name) const
{
    const std::uint32_t n = ReadInt(name, 5);
    return n == 0 ? 5 : static_cast<int>(n);
}

int SettingsStore::DownloadMax() const
{
    return Limit(setting::kDownloadMax);
}
int SettingsStore::UploadMax() const
{
    return Limit(setting::kUploadMax);
}
int SettingsStore::DownloadPeerMax() const
{
    return Limit(setting::kDownloadPeerMax);
}
int SettingsStore::UploadPeerMax() const
{
    return Limit(setting::kUploadPeerMax);
}
std::uint32_t SettingsStore::DownloadLimit() const
{
    return ReadInt(setting::kDownloadLimit, 0);
}
std::uint32_t SettingsStore::UploadLimit() const
{
    return ReadInt(setting::kUploadLimit, 0);
}
int SettingsStore::Language() const
{
    // A stored 0 is returned as 0; StartupLanguage treats it as unset.
    return static_cast<int>(ReadInt(setting::kLanguage, 1));
}
int SettingsStore::Disposition() const
{
    return static_cast<int>(ReadInt(setting::kDisposition, 0));
}
int SettingsStore::UIDebug() const
{
    return static_cast<int>(ReadInt(setting::kUIDebug, 0));
}
int SettingsStore::Hardware() const
{
    return static_cast<int>(ReadInt(setting::kHardware, 0));
}
int SettingsStore::Proxy() const
{
    return static_cast<int>(ReadInt(setting::kProxy, 0));
}
std::string SettingsStore::UIPath() const
{
    return ReadText(setting::kUIPath, "");
}
bool SettingsStore::AskSavePath() const
{
    // Only exactly 1 counts as true; any other stored number is false.
    return ReadInt(setting::kAskSavePath, 0) == 1;
}

std::string SettingsStore::SavePath() const
{
    return ReadText(setting::kSavePath, "");
}
std::string SettingsStore::UploadPath() const
{
    return ReadText(setting::kUploadPath, "");
}

std::string SettingsStore::SyncPath() const
{
    return ReadText(setting::kSyncPath, "");
}

std::string SettingsStore::ServiceDomain() const
{
    return ReadText(setting::kServiceDomain, "");
}

std::string SettingsStore::UpdateBase() const
{
    const std::string base = ReadText(setting::kUpdateBase, "");
    // An empty or missing value falls back to the build's ZYM_UPDATE_BASE_DEFAULT.
    return base.empty() ? std::string(ZYM_UPDATE_BASE_DEFAULT) : base;
}

int SettingsStore::StartupLanguage(std::uint32_t systemLanguageId) const
{
    const int n = Language();
    if (n != 0) {
        return n;
    }
    // With no language stored, 1028 and 2052 both give 1, and every other id gives 2.
    return (systemLanguageId == 1028 || systemLanguageId == 2052) ? 1 : 2;
}

// Unknown ids give 1; LanguageFromLocale gives 2 for unknown ones instead.
int LanguageFromInstallId(std::uint32_t id)
{
    switch (id) {
    case 2052:
        return 1;
    case 1033:
        return 2;
    case 1028:
        return 3;
    case 1042:
        return 4;
    default:
        return 1;
    }
}

int LanguageFromLocale(std::string_view locale)
{
    switch (SystemLanguageId(locale)) {
    case 2052:
        return 1;
    case 1028:
        return 3;
    case 1042:
        return 4;
    default:
        return 2;
    }
}

std::uint32_t SystemLanguageId(std::string_view locale)
{
    // The encoding and modifier after '.' or '@' are cut off, and '-' becomes '_'. So
    // "zh-Hant.UTF-8" becomes "zh_hant" and "ko_KR@x" becomes "ko_kr".
    std::string l = AsciiLower(locale.substr(0, locale.find_first_of(".@")));
    for (char& c : l) {
        if (c == '-') {
            c = '_';
        }
    }
    // The language is the part before the first "_": "kok" (Konkani) is not "ko".
    const std::string language = l.substr(0, l.find('_'));
    if (language == "zh") {
        // Each rfind(x, 0) == 0 is a prefix test. "zh_tw" gives 1028, as does "zh_hant" through
        // its "hant", while "zh_cn" gives 2052. "kok_in", an empty locale and anything else that
        // is not zh or ko give 1033.
        const bool traditional = l.rfind("zh_tw", 0) == 0 || l.rfind("zh_hk", 0) == 0 ||
                                 l.rfind("zh_mo", 0) == 0 || l.find("hant") != std::string::npos;
        return traditional ? 1028 : 2052;
    }
    if (language == "ko") {
        return 1042;
    }
    return 1033;
}

} // namespace zym
