// The process-wide skin archive: a ZIP archive in memory read through minizip's file-function hooks.
#include "UIManager.h"

#include "UIDebug.h"
#include "UniqueHandle.h"

#include <minizip/unzip.h>

#include <cstring>
#include <mutex>

namespace DuiLib {

namespace {

// Shared, process-wide state: the archive bytes are held by pointer, not copied, so the registered
// buffer has to outlive every read; lock serialises registration and reads.
struct SkinArchive {
    HINSTANCE instance = nullptr;
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    std::string password;
    std::mutex lock;
};

SkinArchive& Archive()
{
    static SkinArchive archive;
    return archive;
}

// One reader over the archive bytes; minizip's "file" handle.
struct MemoryStream {
    const unsigned char* bytes;
    size_t size;
    size_t pos;
};

// opaque is the SkinArchive passed in OpenArchive, and the name is ignored. Each open gets its own
// position starting at 0, and any mode but read is refused.
voidpf ZCALLBACK MemOpen(voidpf opaque, const char*, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
        return nullptr;
    }
    const SkinArchive* archive = static_cast<const SkinArchive*>(opaque);
    return new MemoryStream{archive->bytes, archive->size, 0};
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size)
{
    MemoryStream* s = static_cast<MemoryStream*>(stream);
    // Reads stop at the end; e.g. size 100, pos 90 and a request for 20 copy 10.
    const size_t left = s->size - s->pos;
    const size_t n = size < left ? size : left;
    std::memcpy(buf, s->bytes + s->pos, n);
    s->pos += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

long ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<long>(static_cast<MemoryStream*>(stream)->pos); }

long ZCALLBACK MemSeek(voidpf, voidpf stream, uLong offset, int origin)
{
    MemoryStream* s = static_cast<MemoryStream*>(stream);
    size_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->size; break;
    default: return -1;
    }
    // A target past the end is refused and the position stays; seeking exactly to the end is
    // allowed.
    if (base + offset > s->size) {
        return -1;
    }
    s->pos = base + offset;
    return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf stream)
{
    // Frees the stream that MemOpen allocated.
    delete static_cast<MemoryStream*>(stream);
    return 0;
}

int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

void Report(const std::wstring& path, const wchar_t* why)
{
    ReportToDebugger(L"skin entry '" + path + L"': " + why);
}

// The archive's entry names use '/' and are UTF-8 when they are not plain ASCII.
std::string EntryName(const std::wstring& path)
{
    // Backslashes become '/'; e.g. L"img\\a.png" is looked up as "img/a.png".
    std::wstring normalised = path;
    for (wchar_t& c : normalised) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    // The first call sizes the buffer including the NUL; on failure one NUL byte stays, giving an
    // empty name.
    const int n = WideCharToMultiByte(CP_UTF8, 0, normalised.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string name(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, normalised.c_str(), -1, &name[0], n, nullptr, nullptr);
    }
    // Trims at the first NUL, dropping the terminator that the conversion wrote.
    name.resize(std::strlen(name.c_str()));
    return name;
}

// minizip's archive handle in the handle owner.
struct UnzipTraits {
    using Handle = unzFile;
    static Handle None() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static bool Close(Handle h) { return unzClose(h) == UNZ_OK; }
};

// The archive's current entry while it is open; closing it checks its CRC, the one sign of a wrong
// password for a stored entry.
struct OpenEntryTraits {
    using Handle = unzFile;
    static Handle None() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static bool Close(Handle h) { return unzCloseCurrentFile(h) == UNZ_OK; }
};

unzFile OpenArchive(SkinArchive& archive)
{
    // &archive becomes the opaque value every hook receives; the name "skin" reaches MemOpen,
    // which ignores it.
    zlib_filefunc_def functions = {MemOpen, MemRead, MemWrite, MemTell, MemSeek, MemClose, MemError, &archive};
    return unzOpen2("skin", &functions);
}

bool ReadOpenEntry(unzFile zip, uLong size, std::string& out)
{
    // The buffer takes the size declared in the entry header, and a read that ends before filling
    // it counts as failure; a size of 0 reads nothing and succeeds.
    out.assign(size, '\0');
    size_t got = 0;
    while (got < out.size()) {
        const int n = unzReadCurrentFile(zip, &out[got], static_cast<unsigned>(out.size() - got));
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void CWindowManagerUI::SetAppInstance(HINSTANCE instance) { Archive().instance = instance; }

HINSTANCE CWindowManagerUI::GetAppInstance()
{
    HINSTANCE instance = Archive().instance;
    // Without a registered instance, the module of the running program is used.
    return instance ? instance : GetModuleHandleW(nullptr);
}

HINSTANCE CWindowManagerUI::GetResourceModule() { return GetAppInstance(); }

bool CWindowManagerUI::SetSkinArchiveFromMemory(const void* bytes, DWORD size, const char* password)
{
    if (!bytes || size == 0) {
        ReportToDebugger(L"empty skin archive refused");
        return false;
    }
    SkinArchive& archive = Archive();
    // Pointer, size and password change together under the lock, so a reader never sees a mix.
    std::lock_guard<std::mutex> guard(archive.lock);
    archive.bytes = static_cast<const unsigned char*>(bytes);
    archive.size = size;
    archive.password = password ? password : "";
    return true;
}

bool CWindowManagerUI::ReadSkinEntry(const std::wstring& path, std::string& bytes)
{
    bytes.clear();
    SkinArchive& archive = Archive();
    std::lock_guard<std::mutex> guard(archive.lock);
    if (!archive.bytes) {
        Report(path, L"no skin archive registered");
        return false;
    }
    // The archive is reopened for every entry read, all under the lock.
    const CUniqueHandle<UnzipTraits> zip(OpenArchive(archive));
    if (!zip) {
        Report(path, L"the skin archive is not a ZIP archive");
        return false;
    }
    // 2: names compared without regard to case, as Windows does for files.
    if (unzLocateFile(zip.Get(), EntryName(path).c_str(), 2) != UNZ_OK) {
        Report(path, L"missing from the skin archive");
        return false;
    }
    unz_file_info info = {};
    if (unzGetCurrentFileInfo(zip.Get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        Report(path, L"unreadable entry header");
        return false;
    }
    // Only entries marked as encrypted get the password: minizip would "decrypt" a plain one too.
    const bool encrypted = (info.flag & 1) != 0;
    const int opened = encrypted ? unzOpenCurrentFilePassword(zip.Get(), archive.password.c_str())
                                 : unzOpenCurrentFile(zip.Get());
    if (opened != UNZ_OK) {
        Report(path, L"cannot be opened");
        return false;
    }
    // Closed explicitly below to learn the CRC result; if reading fails first, the handle is
    // closed when it goes out of scope.
    CUniqueHandle<OpenEntryTraits> entry(zip.Get());
    std::string data;
    // A wrong password shows only as data that does not inflate or does not match its CRC.
    if (!ReadOpenEntry(zip.Get(), info.uncompressed_size, data) || !entry.Close()) {
        Report(path, encrypted ? L"cannot be unpacked (wrong password or damaged entry)"
                               : L"cannot be unpacked (damaged entry)");
        return false;
    }
    // bytes changes only on success; on every failure it stays as cleared above.
    bytes.swap(data);
    return true;
}

}  // namespace DuiLib
